#pragma once

#include "API/Product.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>
class QStackedWidget;
class QVBoxLayout;

namespace corvane {

class EmptyState;
class FindController;
class LinkButton;
class NoticeState;
class ProductRow;
class ReviewQuery;
class ReviewState;
class ScreenHeader;
class VoiceSheet;
struct AppServices;

// The product page: what the web service holds about one product (its site, its one line, how
// many people were found and posted to), rows that open the product's pages on the web service,
// and the voice editor. With no product, an empty state that opens the add-product sheet.
class ProductView : public QWidget {
    Q_OBJECT
public:
    ProductView(ReviewState& review, NoticeState& notices, const AppServices& services, const ReviewQuery& reviewQuery,
        FindController& findController, QWidget* parent = nullptr);

    // The product filtered to, else the first product; none without products.
    std::optional<Product> product() const;
    QString title() const;
    QString subtitle() const;

    // The product's site as the "Website" row links it: the address and the text shown.
    struct Website {
        QUrl url;
        QString text;
    };
    static std::optional<Website> website(const Product& product);

    // Parts the tests look at.
    bool showsEmptyState() const;
    QList<ProductRow*> rows() const;
    QDialog* voiceDialog() const { return m_voiceDialog; }
    VoiceSheet* voiceSheet() const;
    // The value text of a label–value row ("Website", "People found"…), or none when not shown.
    std::optional<QString> value(const QString& label) const;
    LinkButton* websiteLink() const { return m_websiteLink; }

private:
    void refresh();
    void buildContent(const Product& product);
    QWidget* section(const QString& header, bool productHeader, const QList<QWidget*>& rows);
    QWidget* valueRow(const QString& label, QWidget* value, bool wraps = false);
    ProductRow* externalRow(const Product& product, int section, int index);
    void openVoice(const QString& productID);

    ReviewState& m_review;
    NoticeState& m_notices;
    const AppServices& m_services;
    const ReviewQuery& m_reviewQuery;
    FindController& m_findController;
    ScreenHeader* m_header;
    QStackedWidget* m_stack;
    EmptyState* m_empty;
    QWidget* m_scrollContent;
    QWidget* m_content = nullptr;
    LinkButton* m_websiteLink = nullptr;
    QList<ProductRow*> m_rows;
    QMap<QString, QString> m_values;
    QPointer<QDialog> m_voiceDialog;
};

} // namespace corvane
