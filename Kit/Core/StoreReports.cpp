#include "Core/StoreReports.h"

namespace corvane {

StoreReports& StoreReports::shared()
{
    static StoreReports* reports = new StoreReports;
    return *reports;
}

} // namespace corvane
