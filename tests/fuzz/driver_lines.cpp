// The driver client's reading of the driver's standard output, cut into reads the fuzzer chooses:
// lines come out whole and in order whatever the cuts, and every answer is read into a tool
// result without failing.

#include "Driver/DriverAnswer.h"
#include "Driver/ToolResult.h"
#include "FuzzSupport.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    DriverLines lines;
    QByteArray joined;
    fuzz::Chunker chunks(data[0], 64);
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype piece = std::min(chunks.next(), input.size() - at);
        lines.append(input.mid(at, piece));
        at += piece;
        while (const std::optional<QByteArray> line = lines.next()) {
            FUZZ_CHECK(!line->contains('\n'));
            joined += *line + '\n';
            if (const std::optional<DriverAnswer> answer = DriverAnswer::read(*line)) {
                const ToolResult result = ToolResult::fromResult(answer->result);
                FUZZ_CHECK(!result.text.isNull() || result.text.isEmpty());
            }
        }
    }
    // Every byte up to the last line feed came out, in order; the rest waits.
    FUZZ_CHECK(joined == input.left(input.lastIndexOf('\n') + 1));
    return 0;
}
