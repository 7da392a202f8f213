#pragma once

#include "API/Lead.h"
#include "API/Receipts.h"

#include <QList>
#include <QMap>
#include <QString>

namespace corvane {

// The account's leads and receipts by product id, as the web service gives them.
using LeadsByProduct = QMap<QString, QList<Lead>>;
using ReceiptsByProduct = QMap<QString, Receipts>;

} // namespace corvane
