#pragma once

#include "Model/ModelTypes.h"
#include "Model/StateField.h"

#include <QObject>
#include <optional>

namespace corvane {

// The find-people sheet and the add-product form: what they search or add, and how it went.
class FindState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showFind READ showFind WRITE setShowFind NOTIFY showFindChanged)
    Q_PROPERTY(
        std::optional<QString> findProductID READ findProductID WRITE setFindProductID NOTIFY findProductIDChanged)
    Q_PROPERTY(std::optional<corvane::FindProgress> findProgress READ findProgress WRITE setFindProgress NOTIFY
            findProgressChanged)
    Q_PROPERTY(std::optional<QString> findError READ findError WRITE setFindError NOTIFY findErrorChanged)
    Q_PROPERTY(
        std::optional<QString> lastFindError READ lastFindError WRITE setLastFindError NOTIFY lastFindErrorChanged)
    Q_PROPERTY(bool showAddProduct READ showAddProduct WRITE setShowAddProduct NOTIFY showAddProductChanged)
    Q_PROPERTY(
        std::optional<QString> addingProduct READ addingProduct WRITE setAddingProduct NOTIFY addingProductChanged)
    Q_PROPERTY(std::optional<QString> addProductError READ addProductError WRITE setAddProductError NOTIFY
            addProductErrorChanged)

public:
    using QObject::QObject;

    CORVANE_STATE(bool, showFind, setShowFind, false)
    CORVANE_STATE(std::optional<QString>, findProductID, setFindProductID, std::nullopt)
    CORVANE_STATE(std::optional<FindProgress>, findProgress, setFindProgress, std::nullopt)
    CORVANE_STATE(std::optional<QString>, findError, setFindError, std::nullopt)
    // The last failed search, kept for the review screen's blocker.
    CORVANE_STATE(std::optional<QString>, lastFindError, setLastFindError, std::nullopt)
    CORVANE_STATE(bool, showAddProduct, setShowAddProduct, false)
    CORVANE_STATE(std::optional<QString>, addingProduct, setAddingProduct, std::nullopt)
    CORVANE_STATE(std::optional<QString>, addProductError, setAddProductError, std::nullopt)

Q_SIGNALS:
    void showFindChanged();
    void findProductIDChanged();
    void findProgressChanged();
    void findErrorChanged();
    void lastFindErrorChanged();
    void showAddProductChanged();
    void addingProductChanged();
    void addProductErrorChanged();
};

} // namespace corvane
