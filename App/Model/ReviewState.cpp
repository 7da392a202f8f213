/*
 * Replaces one product's leads and signals the change only when the new list differs from the
 * stored one.
 */
#include "Model/ReviewState.h"

namespace corvane {

void ReviewState::setLeadsOf(const QString& productID, QList<Lead> leads)
{
    const auto existing = m_leads.constFind(productID);
    if (existing != m_leads.constEnd() && *existing == leads)
        return;
    m_leads.insert(productID, std::move(leads));
    Q_EMIT leadsChanged();
}

} // namespace corvane
