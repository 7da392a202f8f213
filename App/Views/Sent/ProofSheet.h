#pragma once

#include <QDialog>
#include <QImage>

class QAbstractButton;

namespace corvane {

// The proof screenshot of a post, as large as the sheet allows with its shape kept, over a bar
// with "Done". A missing or unreadable file leaves only the bar.
class ProofSheet : public QDialog {
    Q_OBJECT
public:
    ProofSheet(const QString& path, QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    bool hasImage() const { return !m_image.isNull(); }
    QAbstractButton* doneButton() const { return m_done; }

private:
    QString m_path;
    QImage m_image;
    QAbstractButton* m_done;
};

} // namespace corvane
