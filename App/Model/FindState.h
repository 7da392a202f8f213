#pragma once

#include "Model/ModelTypes.h"
#include "Model/StateField.h"

#include <QObject>
#include <optional>

namespace corvane {

// The find-people sheet and the add-product form: what they search or add, and how it went.
class FindState : public QObject {
    Q_OBJECT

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
};

} // namespace corvane
