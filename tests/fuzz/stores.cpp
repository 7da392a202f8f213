// Every store's decoder over the bytes of its file. A file either decodes or throws the one
// decoding error (the store then starts from its default and keeps the file aside); a value that
// decodes is written back to bytes that read as the same value, so the next save cannot fail or
// change what was loaded.

#include "Browser/BrowserChoice.h"
#include "Core/Limits.h"
#include "Core/NeedsYou.h"
#include "Core/SendRecord.h"
#include "Core/Site.h"
#include "Core/SiteNotice.h"
#include "FuzzSupport.h"
#include "Review/Approval.h"
#include "Sender/RunState.h"

using namespace corvane;

namespace {

template <class T> void load(const QByteArray& bytes)
{
    std::optional<T> value;
    try {
        value = decodeJson<T>(parseJsonBytes(bytes));
    } catch (const DecodingError&) {
        return;
    }
    QByteArray written;
    try {
        written = encodeJsonBytes(*value);
    } catch (const EncodingError& error) {
        std::fprintf(stderr, "loaded value cannot be saved: %s\n", qPrintable(error.errorDescription()));
        std::abort();
    }
    std::optional<T> again;
    try {
        again = decodeJson<T>(parseJsonBytes(written));
    } catch (const DecodingError& error) {
        std::fprintf(
            stderr, "saved file does not load: %s\n%s\n", qPrintable(error.errorDescription()), written.constData());
        std::abort();
    }
    FUZZ_CHECK(*again == *value);
}

using Loader = void (*)(const QByteArray&);
constexpr Loader loaders[] = {
    load<QList<SendRecord>>, // send log
    load<QMap<QString, Approval>>, // approvals
    load<QList<NeedsYou>>, // needs-you items
    load<QMap<Site, double>>, // site timers
    load<RunState>, // run journal
    load<Limits>,
    load<QList<SiteNotice>>,
    load<BrowserChoice>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    loaders[data[0] % std::size(loaders)](fuzz::bytes(data + 1, size - 1));
    return 0;
}
