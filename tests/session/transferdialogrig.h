#pragma once

// What the download and upload dialog tests share: the application as the program sets it up
// (settings store, pictures, the application style sheet), the dialogs' buttons, messages and
// log-book rows by name, the upload dialog loading a file over a worker, and the three transfer
// dialogs driven alike through the slots the device worker's signals reach.

#include "resources/vyresources.h"
#include "session/connectdialog.h"
#include "session/downloadv1dialog.h"
#include "session/downloadv2dialog.h"
#include "session/transferprogress.h"
#include "session/transferwiring.h"
#include "session/uploaddialog.h"
#include "tests/support/hangbound.h"

#include <QApplication>
#include <QDebug>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace TransferDialogRig {

inline void prepareApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vy"));
    QCoreApplication::setApplicationName(QStringLiteral("VyLumiVane"));
    VyResources::initialise();
    qApp->setStyleSheet(ConnectDialog::applicationStyleSheet());
}

inline QPushButton *button(QWidget *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

// The lines of the dialog's message list.
inline QStringList lines(QWidget *dialog)
{
    return dialog->findChild<QPlainTextEdit *>(QStringLiteral("messagesEdit"))
        ->toPlainText()
        .split(QLatin1Char('\n'));
}

// The dive download's log book.
inline QTreeWidget *tree(QWidget *dialog)
{
    return dialog->findChild<QTreeWidget *>(QStringLiteral("logBook"));
}

// Row texts of one column of the log book, top to bottom.
inline QStringList column(QWidget *dialog, int index)
{
    QStringList texts;
    for (int row = 0; row < tree(dialog)->topLevelItemCount(); ++row)
        texts << tree(dialog)->topLevelItem(row)->text(index);
    return texts;
}

// The dive numbers of the log book's checked rows.
inline QList<int> checkedDives(QWidget *dialog)
{
    QList<int> dives;
    for (int row = 0; row < tree(dialog)->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = tree(dialog)->topLevelItem(row);
        if (item->checkState(0) == Qt::Checked)
            dives << item->text(0).toInt();
    }
    return dives;
}

// The upload dialog over `worker`, shown, with `path` as the user's choice and loaded (waiting up
// to `waitMs` for the load to end).
inline std::unique_ptr<UploadDialog> loadedUpload(WorkerC *worker, const QString &path, int waitMs)
{
    auto dialog = std::make_unique<UploadDialog>();
    TransferWiring::connectToWorker(dialog.get(), worker);
    dialog->setFileChooser([path](const QString &) { return path; });
    dialog->show();
    button(dialog.get(), "selectBtn")->click();
    if (!QTest::qWaitFor([&] { return button(dialog.get(), "selectBtn")->isEnabled(); },
                         HangBound::ms(waitMs)))
        qWarning() << "the file was not loaded in time";
    return dialog;
}

// Every text the dialog's progress label shows as its bar moves, in order: what the user saw on
// the way, not only at the end.
class LabelTrail
{
public:
    explicit LabelTrail(QWidget *dialog) : m_bar(dialog->findChild<QProgressBar *>())
    {
        // After the dialog's own connection, made when it was built: the label is up to date.
        m_connection = QObject::connect(m_bar, &QProgressBar::valueChanged, m_bar, [this] {
            m_texts << TransferProgress::label(m_bar)->text();
        });
    }
    ~LabelTrail() { QObject::disconnect(m_connection); }
    LabelTrail(const LabelTrail &) = delete;
    LabelTrail &operator=(const LabelTrail &) = delete;

    const QStringList &texts() const { return m_texts; }

private:
    QProgressBar *m_bar;
    QMetaObject::Connection m_connection;
    QStringList m_texts;
};

enum Kind { V2, V1, Upload };

inline std::unique_ptr<QDialog> makeDialog(Kind kind)
{
    switch (kind) {
    case V2:
        return std::make_unique<DownloadV2Dialog>();
    case V1:
        return std::make_unique<DownloadV1Dialog>();
    default:
        return std::make_unique<UploadDialog>();
    }
}

// Sends an estimate as the worker's signal would reach each dialog.
inline void sendEstimate(QDialog *dialog, Kind kind, int seconds)
{
    if (kind == Upload)
        static_cast<UploadDialog *>(dialog)->UploadTimeEstimate(seconds);
    else if (kind == V1)
        static_cast<DownloadV1Dialog *>(dialog)->DownloadTimeEstimate(seconds);
    else
        static_cast<DownloadV2Dialog *>(dialog)->DownloadTimeEstimate(seconds);
}

// Sends a progress (a fraction of the whole) as the worker's signal would reach each dialog.
inline void sendProgress(QDialog *dialog, Kind kind, double fraction)
{
    if (kind == Upload)
        static_cast<UploadDialog *>(dialog)->UploadFileProgress(fraction);
    else if (kind == V1)
        static_cast<DownloadV1Dialog *>(dialog)->DownloadProgress(int(fraction * 100));
    else
        static_cast<DownloadV2Dialog *>(dialog)->DownloadProgress(int(fraction * 100));
}

} // namespace TransferDialogRig
