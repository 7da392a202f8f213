// The strict decoder over every record the web service sends. Bytes either decode or throw the
// one decoding error; a record that decodes and can be written again reads back the same.

#include "API/APIError.h"
#include "API/Account.h"
#include "API/AccountSettings.h"
#include "API/Credits.h"
#include "API/CreditsHistory.h"
#include "API/DeviceCode.h"
#include "API/FindResult.h"
#include "API/FounderMessage.h"
#include "API/Lead.h"
#include "API/LeadsResponse.h"
#include "API/Place.h"
#include "API/Prediction.h"
#include "API/Product.h"
#include "API/Receipts.h"
#include "API/Voice.h"
#include "FuzzSupport.h"

using namespace corvane;

namespace {

template <class T> void decode(const QByteArray& bytes)
{
    std::optional<T> record;
    try {
        record = T::fromJson(parseJsonBytes(bytes));
    } catch (const DecodingError&) {
        return;
    }
    if constexpr (requires(const T& value) {
                      value.toJson();
                      value == value;
                  }) {
        // What the client writes back (a changed lead, the settings) must read as it was.
        std::optional<T> again;
        try {
            again = T::fromJson(record->toJson());
        } catch (const DecodingError& error) {
            std::fprintf(stderr, "written record does not read back: %s\n", qPrintable(error.errorDescription()));
            std::abort();
        }
        FUZZ_CHECK(*again == *record);
    }
}

using Decoder = void (*)(const QByteArray&);
constexpr Decoder decoders[] = {
    decode<Me>,
    decode<Desk>,
    decode<LeadsResponse>,
    decode<LeadEnvelope>,
    decode<Lead>,
    decode<Receipts>,
    decode<ReceiptRow>,
    decode<AccountSettings>,
    decode<Voice>,
    decode<VoiceEnvelope>,
    decode<CreditsHistory>,
    decode<Credits>,
    decode<SourcesInfo>,
    decode<Place>,
    decode<FindResult>,
    decode<Product>,
    decode<ProductEnvelope>,
    decode<DeviceStart>,
    decode<DeviceToken>,
    decode<APIErrorBody>,
    decode<FounderMessages>,
    decode<EmailCheck>,
    decode<Prediction>,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    decoders[data[0] % std::size(decoders)](input);
    // The error body of a failed request is read from whatever the service sent.
    if (data[0] == 0xff)
        APIErrorBody::fromAnswer(input);
    return 0;
}
