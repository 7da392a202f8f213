// The two readers that turn the driver's page answers into a page snapshot, and the one query
// every recipe runs over it.

#include "Browser/AXBrowserSession.h"
#include "Browser/PageSnapshot.h"
#include "Browser/ProfileBrowserSession.h"
#include "FuzzSupport.h"

using namespace corvane;

namespace {

void query(const PageSnapshot& page)
{
    FUZZ_CHECK(refsAfter(std::nullopt, page) == page.refs);
    for (const PageRef& ref : page.refs) {
        const QList<PageRef> after = refsAfter(ref, page);
        FUZZ_CHECK(after.size() < page.refs.size());
        FUZZ_CHECK(qHash(ref) == qHash(PageRef(ref)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    JSON answer;
    try {
        answer = JSON::parse(fuzz::bytes(data, size));
    } catch (const DecodingError&) {
        return 0;
    }
    query(AXBrowserSession::parse(answer, QStringLiteral("https://example.com/thread")));
    query(ProfileBrowserSession::parse(answer));
    return 0;
}
