// The evaluation's pages: one A4 landscape page per channel with histogram, run chart, x̄ and R charts.
#pragma once
#include "quality/evaluation.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

class QPainter;

namespace zel::quality {

constexpr double kPageWidthMm = 297;
constexpr double kPageHeightMm = 210;

// Draws channel `index` of the evaluation on a painter whose device is kPageWidthMm × kPageHeightMm, scaled
// by dots_per_mm.
void paint_channel_page(QPainter& painter, double dots_per_mm, const Evaluation& e, std::size_t index);

// All pages as one PDF document (Qt's PDF writer, as the recorder's report); empty on failure.
QByteArray pdf_bytes(const Evaluation& e);
// One picture per channel at the given resolution.
QImage page_image(const Evaluation& e, std::size_t index, int dots_per_inch = 100);

} // namespace zel::quality
