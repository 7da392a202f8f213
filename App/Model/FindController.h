#pragma once

#include "API/Lead.h"
#include "API/Place.h"
#include "API/Product.h"
#include "API/Voice.h"
#include "Model/ModelTypes.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <optional>

namespace corvane {

class ModelCore;

// Finding people for a product, adding products, and a product's voice, places and web pages.
class FindController : public QObject {
    Q_OBJECT
public:
    // What finding asks of the review side: a product by its id, putting the leads a search
    // brought in place, the badge after new leads, and a refresh after a search.
    struct ReviewCalls {
        std::function<std::optional<Product>(const QString&)> product;
        std::function<void(const QString&, QList<Lead>)> putLeads;
        std::function<void()> updateBadge;
        std::function<QCoro::Task<void>()> refresh;
    };

    FindController(ModelCore& core, ReviewCalls review, QObject* parent = nullptr);

    // ---- Finding people and adding products ----
    void openFind(std::optional<QString> product);
    void closeFind();
    // A search has brought people in: the review list shows them from the start (the product
    // found for, when the list is held to one product) and the find sheet closes.
    void showFound(const QString& productID);
    // The add-product sheet opens without the error of an earlier try.
    void openAddProduct();
    void closeAddProduct();
    QCoro::Task<std::optional<qint64>> findPeople(QString productID, std::optional<QStringList> places, qint64 max);
    QCoro::Task<bool> addProductAndFind(QString link);

    // ---- A product's voice and places ----
    // Each throws UnknownProductError for an id that is not one of the account's products, so
    // only known ids reach the web service; else what the web-service client throws.
    QCoro::Task<std::optional<Voice>> voice(QString productID);
    QCoro::Task<std::optional<Voice>> updateVoice(QString productID, Voice voice);
    QCoro::Task<SourcesInfo> sources(QString productID);

    // ---- A product's pages on the web ----
    std::optional<QUrl> productWebURL(const QString& productID, ProductSection section) const;
    void openProductSection(const QString& productID, ProductSection section);

private:
    void refreshInBackground();
    void requireKnown(const QString& productID) const;

    ModelCore& m_core;
    ReviewCalls m_reviewCalls;
};

} // namespace corvane
