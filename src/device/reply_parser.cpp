// ReplyParser: splits received bytes into reply lines and takes each line's channel value.
#include "device/reply_parser.h"

#include "device/interface_definition.h"
#include "device/protocol_state.h"
#include "platform/cp1252.h"
#include "ui/textutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {
namespace {

// Byte -> character as the definition files decode them, so markers with 8-bit characters still match.
const std::array<QChar, 256>& byte_chars() {
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t{};
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = static_cast<char>(i);
        const QString decoded = from_cp1252(all);
        for (int i = 0; i < 256; ++i)
            t[static_cast<std::size_t>(i)] = decoded[i];
        return t;
    }();
    return table;
}

// The status texts of panel 1, made once: "<c> [OK]" and "<c> [NOK]" for c = 0..8.
const QString& channel_status(int c, bool ok) {
    static const auto table = [] {
        std::array<std::array<QString, 2>, 9> t;
        for (int i = 0; i <= 8; ++i) {
            t[std::size_t(i)][0] = QString::number(i) + QStringLiteral(" [NOK]");
            t[std::size_t(i)][1] = QString::number(i) + QStringLiteral(" [OK]");
        }
        return t;
    }();
    return table[std::size_t(c)][ok ? 1 : 0];
}

// Markers are a few characters in a line of at most 30: a plain scan beats a general string search.
bool contains(QStringView text, QStringView marker) {
    const qsizetype m = marker.size();
    const QChar* t = text.data();
    const QChar* k = marker.data();
    for (qsizetype p = 0; p + m <= text.size(); ++p) {
        qsizetype j = 0;
        while (j < m && t[p + j] == k[j])
            ++j;
        if (j == m) return true;
    }
    return false;
}

// Replaces text's content, keeping its room when nobody else holds it.
void assign(QString& text, QStringView content) {
    text.resize(0);
    text.append(content);
}

} // namespace

void ReplyParser::feed(const char* data, int size, const std::function<void(const ReplyLine&)>& on_line) {
    const auto& chars = byte_chars();
    QString& buffer = state_.reply_buffer;
    int i = 0;
    while (i < size) {
        const void* cr = std::memchr(data + i, 13, std::size_t(size - i));
        const int end = cr ? int(static_cast<const char*>(cr) - data) : size;
        const int take = std::clamp(kLineLimit - int(buffer.size()), 0, end - i);
        if (take > 0) {
            std::array<QChar, kLineLimit> run;
            for (int k = 0; k < take; ++k)
                run[std::size_t(k)] = chars[static_cast<unsigned char>(data[i + k])];
            buffer.append(run.data(), take);
        }
        if (!cr) break;
        complete_line(out_);
        buffer.resize(0);
        if (on_line) on_line(out_);
        i = end + 1;
    }
}

void ReplyParser::complete_line(ReplyLine& out) {
    // The first line feed goes: it is the end of the previous line when the box ends lines with CR LF.
    std::array<QChar, kLineLimit> chars;
    qsizetype n = 0;
    bool lf_seen = false;
    for (const QChar ch : QStringView(state_.reply_buffer).left(kLineLimit)) {
        if (ch == QChar(10) && !lf_seen) {
            lf_seen = true;
            continue;
        }
        chars[std::size_t(n++)] = ch;
    }
    const QStringView line(chars.data(), n);
    assign(out.line, line);

    // The highest matching channel wins, so the search runs downwards and stops at the first match.
    int c = 0;
    for (int i = std::min<int>(def_.CNTCH, 8); i >= 1 && c == 0; --i)
        if (!def_.MW_SIGN[i].isEmpty() && contains(line, def_.MW_SIGN[i])) c = i;
    out.channel = c;
    out.has_display = false;
    out.completes_cycle = c != 0 && c == state_.last_active_channel;
    if (c == 0) {
        out.channel_status = channel_status(0, false);
        return;
    }
    // Positions are 1-based; the stored end is one past the last value character.
    const int start = std::max<int>(def_.STARTPOS, 1);
    const int length = def_.ENDPOS - start;
    const QStringView value_text = (length > 0 && start <= n) ? line.mid(start - 1, length) : QStringView();
    assign(state_.value_text, value_text);
    // Cleaned as every typed number is: commas become points, a leading point gets a "0", blanks go.
    std::array<QChar, kLineLimit + 1> clean;
    qsizetype m = 0;
    if (!value_text.isEmpty() && (value_text[0] == u'.' || value_text[0] == u',')) clean[std::size_t(m++)] = u'0';
    for (const QChar ch : value_text)
        if (ch != u' ') clean[std::size_t(m++)] = ch == u',' ? QChar(u'.') : ch;
    const auto value = text_to_real(QStringView(clean.data(), m));
    if (!value) {
        // raw_value keeps the last good reading: sampling must not pick up a half-read value.
        out.channel_status = channel_status(c, false);
        return;
    }
    out.channel_status = channel_status(c, true);
    state_.raw_value[c] = *value;
    out.has_display = true;
    out.display = format_number(0, options.decimals, state_.raw_value[c] - state_.zero_offset[c]);
    if (state_.change_detection_armed && !state_.channel_started[c] &&
        std::fabs(state_.reference_value[c] - state_.raw_value[c]) > options.delta_diff) {
        if (options.zero_on_start) state_.zero_offset[c] = state_.raw_value[c];
        // The channel's curve begins on the zero line; its display shows that start.
        out.display = format_number(0, options.decimals, 0.0);
        state_.prev_y[c] = options.zero_row ? options.zero_row() : 0;
        state_.channel_started[c] = true;
    }
}

} // namespace zel
