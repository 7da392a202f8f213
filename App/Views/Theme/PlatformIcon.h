#pragma once

#include <QWidget>

namespace corvane {

// The small square picture of a site or source ("reddit", "twitter", "google_maps", …), drawn in
// the text colour. Screens give it the source as the web service names it.
class PlatformIcon : public QWidget {
    Q_OBJECT
public:
    PlatformIcon(const QString& source, qreal size, QWidget* parent = nullptr);

    // The picture's key for a source: one of the six site keys, "maps" or "web". Exact match.
    static QString key(const QString& source);

    QString source() const { return m_source; }
    void setSource(const QString& source);
    QString key() const { return key(m_source); }
    qreal size() const { return m_size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_source;
    qreal m_size;
};

} // namespace corvane
