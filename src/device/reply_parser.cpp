#include "device/reply_parser.h"

#include "device/interface_definition.h"
#include "device/protocol_state.h"
#include "platform/cp1252.h"
#include "ui/textutil.h"

#include <cmath>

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

} // namespace

void ReplyParser::feed(const char* data, int size, const std::function<void(const ReplyLine&)>& on_line) {
    const auto& chars = byte_chars();
    QString& buffer = state_.reply_buffer;
    for (int i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b != 13) {
            if (buffer.size() < kLineLimit) buffer.append(chars[b]);
            continue;
        }
        ReplyLine out;
        complete_line(out);
        buffer.clear();
        if (on_line) on_line(out);
    }
}

void ReplyParser::complete_line(ReplyLine& out) {
    QString line = state_.reply_buffer.left(kLineLimit);
    const qsizetype lf = line.indexOf(QChar(10));
    if (lf >= 0) line.remove(lf, 1);
    out.line = line;

    int c = 0;
    const int count = std::min<int>(def_.CNTCH, 8);
    for (int i = 1; i <= count; ++i)
        if (!def_.MW_SIGN[i].isEmpty() && line.contains(def_.MW_SIGN[i])) c = i;
    out.channel = c;
    if (c == 0) {
        out.channel_status = QStringLiteral("0 [NOK]");
    } else {
        // Positions are 1-based; the stored end is one past the last value character.
        const int start = std::max<int>(def_.STARTPOS, 1);
        const int length = def_.ENDPOS - start;
        state_.value_text = (length > 0 && start <= line.size()) ? line.mid(start - 1, length) : QString();
        const auto value = text_to_real(clean_number_text(state_.value_text));
        if (!value) {
            // raw_value keeps the last good reading: sampling must not pick up a half-read value.
            out.channel_status = QString::number(c) + QStringLiteral(" [NOK]");
        } else {
            out.channel_status = QString::number(c) + QStringLiteral(" [OK]");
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
    }
    out.completes_cycle = c != 0 && c == state_.last_active_channel;
}

} // namespace zel
