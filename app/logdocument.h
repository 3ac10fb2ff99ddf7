#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class QWidget;
class VyLog;

// The log the window shows, as a document: the newest load request and whether its result is
// still awaited, the shown log (shared with the log worker's cache), the window-side modified
// mark, saving, and the save-changes prompt that guards every move away from an edited log.
// Lives on the GUI thread. The log it holds is only read and edited here once its load result
// has been sent, so the worker no longer writes to it.
class LogDocument : public QObject
{
    Q_OBJECT

public:
    // What the save prompt ended in.
    enum class CloseResult {
        NothingToSave, // no valid log, or no edits: the caller goes on
        Saved, // "Yes" and the save worked: the caller goes on
        SaveFailed, // "Yes" but the save failed: edits and mark stay, the caller stops
        Discarded, // "No": the log is let go, the caller goes on
        Cancelled, // "Cancel" (or the dialog was closed): the caller stops
    };
    using SaveFunction = std::function<bool(VyLog &log, bool anonymise)>;

    // Prompts are shown as children of `dialogParent` (may be null).
    explicit LogDocument(QWidget *dialogParent = nullptr, QObject *parent = nullptr);
    ~LogDocument() override;

    // Records a load request; only the result for the newest request is taken.
    void request(const QString &fileName);
    const QString &requestedFile() const { return m_requestedFile; }
    // A load was asked for and its result has not been taken yet.
    bool isLoadPending() const { return m_loadPending; }
    // True when `fileName` answers the newest request; the request is then no longer pending.
    // A result for an older request changes nothing.
    bool acceptResult(const QString &fileName);

    // Shows `log` (null shows none) with a clear modified mark.
    void show(const QSharedPointer<VyLog> &log);
    const QSharedPointer<VyLog> &log() const { return m_log; }
    // A log is shown and its load succeeded.
    bool isValid() const { return m_valid; }
    bool hasWarnings() const { return m_hasWarnings; }
    // The shown log's display unit reports a booster battery.
    bool hasBoosterBattery() const { return m_boosterBattery; }
    // Whether a log's display keeps its batteries as a charge in percent (booster batteries)
    // rather than in volts.
    static bool boosterBattery(const VyLog *log);

    // The window-side modified mark: set at once by an edit of the shown log.
    bool isModified() const { return m_modified; }
    void setModified(bool modified);
    // A valid log with edits that the prompt must ask about.
    bool needsSaving() const;

    // Replaces the writer, so that tests can script a failing save.
    void setSaveFunction(SaveFunction save) { m_save = std::move(save); }
    // Writes the shown log to its file and, with `anonymise`, an anonymised copy beside it;
    // false when there is none or the write of the log's own file failed.
    bool save(bool anonymise);
    // The last save wrote the log's own file but not the anonymised copy it was asked for.
    bool anonymisedCopyFailed() const { return m_copyFailed; }
    // The save-changes prompt: Yes/No/Cancel when `allowCancel`, else Yes/No. "Yes" saves (and
    // clears the mark when the save worked), "No" lets the log go so that nothing draws it.
    CloseResult close(bool allowCancel, bool anonymise);

signals:
    // The modified mark was set or cleared (also when a log is shown or saved).
    void modifiedChanged(bool modified);

private:
    QWidget *m_dialogParent = nullptr;
    QString m_requestedFile;
    bool m_loadPending = false;
    QSharedPointer<VyLog> m_log;
    bool m_valid = false;
    bool m_hasWarnings = false;
    bool m_boosterBattery = false;
    bool m_modified = false;
    bool m_copyFailed = false;
    SaveFunction m_save;
};
