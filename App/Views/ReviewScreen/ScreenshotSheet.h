#pragma once

#include <QDialog>
#include <QImage>

class QAbstractButton;

namespace corvane {

// What the browser showed when something went wrong, as large as the sheet allows with its
// shape kept, and "Close". A missing or unreadable picture leaves only the Close row.
class ScreenshotSheet : public QDialog {
    Q_OBJECT
public:
    ScreenshotSheet(const std::optional<QString>& path, QWidget* parent = nullptr);

    bool hasImage() const { return !m_image.isNull(); }
    QAbstractButton* closeButton() const { return m_close; }

private:
    QImage m_image;
    QAbstractButton* m_close;
};

} // namespace corvane
