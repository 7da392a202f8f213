/*
 * Flattens a tool call's JSON answer into text, images, structured content and an error flag,
 * passing over content parts it cannot use instead of failing.
 */
#include "Driver/ToolResult.h"

namespace corvane {

ToolResult ToolResult::fromResult(const JSON& result)
{
    ToolResult out;
    if (const JSON::Array* content = result[u"content"].arrayValue()) {
        for (const JSON& part : *content) {
            const JSON::Object* object = part.objectValue();
            if (!object || object->empty())
                continue;
            const auto type = part[u"type"].string();
            if (!type)
                continue;
            if (*type == u"text") {
                out.text += part[u"text"].string().value_or(QString());
            } else if (*type == u"image") {
                const auto data = part[u"data"].string();
                if (!data)
                    continue;
                // Strict: a stray line break or character means the part is not an image.
                const auto decoded = QByteArray::fromBase64Encoding(
                    data->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
                // The decoder accepts input without its padding, so the length is checked as well:
                // "TWE" would decode to two bytes, but its 3 characters are no multiple of 4 and
                // the part is dropped.
                if (decoded && (data->size() % 4 == 0))
                    out.images.append(*decoded);
            }
        }
    }
    if (const JSON* structured = result.member(u"structuredContent"))
        out.structured = *structured;
    // An answer without a boolean flag here counts as a success.
    out.isError = result[u"isError"].boolean().value_or(false);
    return out;
}

} // namespace corvane
