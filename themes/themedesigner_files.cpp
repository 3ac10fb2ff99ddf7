// The theme designer's files: the theme folder and its scan, saving a theme in place or under a
// new name, discarding edits, deleting a theme's file, keeping a custom slot's colours as a file,
// and the question asked before a modified theme is left.

#include "themes/themedesigner.h"

#include "themes/themefile.h"
#include "ui_themedesigner.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <QUndoStack>

namespace {

// Title, icon and style shared by every box that askQuestion shows, so the save, failure and
// delete prompts look alike.
const QString QuestionTitle = QStringLiteral("Theme Designer");
const QString QuestionIcon = QStringLiteral(":/Vy-LV.ico");
const QString QuestionSheet = QStringLiteral("QMessageBox {background-color: rgb(245, 245, 245)}");

// Answers of the save question.
constexpr int Stay = 0;
constexpr int GoOn = 1;
// Stay keeps the current theme and its edits, and GoOn lets the caller move on. SavedUnderNewName
// means the folder was rescanned and the list rebuilt, so the caller must reselect using the row
// handed back.
constexpr int SavedUnderNewName = 2;

// Runs a modal box and returns the standard button that was clicked, which callers compare against
// QMessageBox values.
int askQuestion(const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box;
    box.setWindowTitle(QuestionTitle);
    box.setText(text);
    box.setWindowIcon(QIcon(QuestionIcon));
    box.setStyleSheet(QuestionSheet);
    box.setStandardButtons(buttons);
    box.exec();
    return box.standardButton(box.clickedButton());
}

} // namespace

// Rescans the folder into m_themes, passing both custom slots along, then rebuilds the list. It
// returns what fillThemeList gives for nameToSelect, which saveTheme uses as that theme's new row.
int ThemeDesigner::loadThemeDirectory(const QString &nameToSelect)
{
    DeviceSlots::loadThemeDirectory(m_themes, m_themeDirectory, m_messageLevel, m_custom1,
                                    m_custom2);
    return fillThemeList(nameToSelect);
}

void ThemeDesigner::setThemeDirectory(const QString &folder)
{
    // An empty folder (a cancelled dialog) or the same folder only refreshes the buttons. A new
    // folder is rescanned with no theme to select, and the slot lists are refilled because their
    // entries come from the scan.
    if (!folder.isEmpty() && folder != m_themeDirectory) {
        m_themeDirectory = folder;
        ui->directoryBtn->setText(folder);
        loadThemeDirectory(QString());
        fillCustomCombos();
    }
    updateButtons();
}

void ThemeDesigner::on_directoryBtn_clicked()
{
    // Unsaved edits are asked about first, and Stay keeps the folder. The default theme is
    // selected afterwards even when the folder dialog was cancelled.
    if (m_modified && askSaveModified(true, nullptr) == Stay)
        return;
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Select Directory"), m_themeDirectory, QFileDialog::ShowDirsOnly);
    setThemeDirectory(folder);
    selectThemeByName(BuiltInThemes::DefaultName);
}

QString ThemeDesigner::askThemeFilePath()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Theme As..."),
                                                m_themeDirectory, QStringLiteral("*.thm"));
    // A name typed without the extension still makes a theme file that the next scan finds.
    if (!path.isEmpty() && !path.endsWith(ThemeFile::Suffix, Qt::CaseInsensitive))
        path += ThemeFile::Suffix;
    return path;
}

void ThemeDesigner::showSaveFailure(const QString &error)
{
    askQuestion(tr("%1\n\nThe theme has not been saved.").arg(error), QMessageBox::Ok);
}

// Writes the current theme's colours in place, or with saveAs to a path the user picks, under that
// file's base name. For example, choosing dir/Night.thm writes the name Night, makes dir the theme
// folder, rescans it and puts Night's row into row when row is non-null.
ThemeDesigner::SaveResult ThemeDesigner::saveTheme(bool saveAs, int *row)
{
    if (!m_themes.contains(m_currentTheme))
        return SaveResult::Failed;
    QString name = m_currentThemeName;
    QString path = ThemeFile::pathForTheme(m_themeDirectory, m_themes.at(m_currentTheme));
    if (saveAs) {
        path = askThemeFilePath();
        if (path.isEmpty())
            return SaveResult::Cancelled;
        // baseName stops at the first dot, so a file named My.Theme.thm gives the name My.
        name = QFileInfo(path).baseName();
    }
    const ThemeFile::WriteResult written
        = ThemeFile::write(path, name, m_themes.at(m_currentTheme).colours);
    if (!written.ok) {
        // The edits stay in memory, marked as modified, so the user can try elsewhere.
        showSaveFailure(written.error);
        return SaveResult::Failed;
    }
    // A built-in saved under a new name keeps its table colours; the edits live in the file.
    if (m_currentBuiltIn && saveAs)
        m_themes.setBuiltInColours();
    // Only a successful write clears the modified flag. A plain save ends here and leaves the list
    // untouched.
    m_modified = false;
    updateWindowTitle();
    updateButtons();
    if (!saveAs)
        return SaveResult::Saved;

    // The file may be in another folder. That folder becomes the theme folder before the rescan,
    // so the new theme appears in the list.
    setThemeDirectory(QFileInfo(path).absolutePath());
    const int newRow = loadThemeDirectory(name);
    if (row)
        *row = newRow;
    fillCustomCombos();
    return SaveResult::SavedAs;
}

// Drops the edits by restoring the built-in colours and then taking the colours from the theme's
// file, if it reads. A user theme whose file cannot be read stays modified and keeps its undo
// history.
void ThemeDesigner::reloadThemeFile()
{
    if (m_currentBuiltIn) {
        m_themes.setBuiltInColours();
        // The edits are gone either way; a file named after the built-in replaces its colours.
        m_modified = false;
    }
    // A theme that is no longer in the list is looked up by its name instead.
    const QString path = m_themes.contains(m_currentTheme)
        ? ThemeFile::pathForTheme(m_themeDirectory, m_themes.at(m_currentTheme))
        : ThemeFile::pathForName(m_themeDirectory, m_currentThemeName);
    const std::optional<ThemeFile::Content> content = ThemeFile::read(path);
    if (content && m_themes.contains(m_currentTheme)) {
        m_themes.at(m_currentTheme).colours = content->colours;
        m_modified = false;
    }
    if (!m_modified)
        m_undoStack->clear();
    updateWindowTitle();
}

void ThemeDesigner::on_saveBtn_clicked()
{
    // A built-in has no file of its own to save in place, and an invalid theme is never written.
    if (m_currentBuiltIn || !m_currentValid)
        return;
    saveTheme(false, nullptr);
}

void ThemeDesigner::on_saveAsBtn_clicked()
{
    if (!m_currentValid)
        return;
    int row = -1;
    saveTheme(true, &row);
}

void ThemeDesigner::on_deleteBtn_clicked()
{
    if (m_currentBuiltIn)
        return;
    // The next theme's name is taken before the rescan, because the rescan rebuilds the list
    // without the deleted theme.
    const QString next = m_themes.nextThemeName(m_currentTheme);
    QFile file(m_currentThemeFile);
    // A file that is already gone counts as deleted; one that stays (a read-only folder) is
    // reported, and the theme stays current with its edits.
    if (!file.remove() && file.exists()) {
        askQuestion(tr("%1\n\nThe theme has not been deleted.").arg(file.errorString()),
                    QMessageBox::Ok);
        return;
    }
    loadThemeDirectory(QString());
    selectThemeByName(next);
    fillCustomCombos();
    updateButtons();
}

// Writes a custom slot's colours as a new theme file, reading device slot 1 for slot 1 and device
// slot 2 for any other number. It returns false on a cancelled dialog, a missing slot entry or a
// failed write, and only a successful write moves the theme folder.
bool ThemeDesigner::saveDeviceThemeAs(int slot, QString *name)
{
    const QString path = askThemeFilePath();
    if (path.isEmpty())
        return false;
    const QString themeName = QFileInfo(path).baseName();
    const int source = m_themes.deviceSlotIndex(slot == 1 ? 1 : 2);
    if (!m_themes.contains(source))
        return false;
    const ThemeFile::WriteResult written
        = ThemeFile::write(path, themeName, m_themes.at(source).colours);
    if (!written.ok) {
        showSaveFailure(written.error);
        return false;
    }
    setThemeDirectory(QFileInfo(path).absolutePath());
    if (name)
        *name = themeName;
    return true;
}

// After the rescan, all three of the slot's indices point at the new file's theme and the slot
// counts as matched. Its list then shows that theme rather than the slot's own entry.
bool ThemeDesigner::saveSlotAs(DeviceSlot &slot)
{
    QString name;
    if (!saveDeviceThemeAs(slot.slot, &name))
        return false;
    loadThemeDirectory(name);
    const int index = m_themes.themeIndexByName(name);
    slot.theme = index;
    slot.match = index;
    slot.choice = index;
    slot.matched = true;
    fillCustomCombos();
    return true;
}

void ThemeDesigner::on_saveAs1Btn_clicked()
{
    saveSlotAs(m_custom1);
    updateButtons();
}

void ThemeDesigner::on_saveAs2Btn_clicked()
{
    if (saveSlotAs(m_custom2)) {
        // Checking the box runs on_checkBoxCustom2_stateChanged when the state changes, which
        // enables the slot and refills both lists.
        ui->comboBoxCustom2->setEnabled(true);
        ui->checkBoxCustom2->setChecked(true);
    }
    updateButtons();
}

// Returns Stay, GoOn or SavedUnderNewName. withCancel adds a Cancel button; without it the user
// can only save or discard. A built-in is saved through Save As, since it has no file to
// overwrite.
int ThemeDesigner::askSaveModified(bool withCancel, int *row)
{
    if (!m_modified)
        return GoOn;
    const QMessageBox::StandardButtons cancel
        = withCancel ? QMessageBox::Cancel : QMessageBox::NoButton;
    if (!m_currentValid) {
        const int answer = askQuestion(QStringLiteral("Unable to save invalid theme."),
                                       QMessageBox::Discard | cancel);
        if (answer == QMessageBox::Cancel)
            return Stay;
        if (answer == QMessageBox::Discard)
            reloadThemeFile();
        return GoOn;
    }
    const int answer
        = askQuestion(QStringLiteral("The theme has been modified.\n\nDo you want to save it?"),
                      QMessageBox::Save | QMessageBox::Discard | cancel);
    switch (answer) {
    case QMessageBox::Save:
        switch (saveTheme(m_currentBuiltIn, row)) {
        case SaveResult::SavedAs:
            return SavedUnderNewName;
        case SaveResult::Saved:
            return GoOn;
        case SaveResult::Cancelled: // the edits would be lost unseen: stay with them
        case SaveResult::Failed:
            return Stay;
        }
        return Stay;
    case QMessageBox::Cancel:
        return Stay;
    case QMessageBox::Discard:
        reloadThemeFile();
        return GoOn;
    // Any other answer goes on with the edits kept in memory.
    default:
        return GoOn;
    }
}

void ThemeDesigner::on_listWidgetThemes_currentItemChanged(QListWidgetItem *current,
                                                           QListWidgetItem *previous)
{
    if (!current)
        return;
    const int index = current->data(Qt::UserRole).toInt();
    if (!m_themes.contains(index))
        return;
    if (!m_modified) {
        selectTheme(index);
        return;
    }
    // The question may rescan the folder, which deletes both items: note what is needed first.
    const int previousRow = previous ? ui->listWidgetThemes->row(previous) : -1;
    int row = -1;
    switch (askSaveModified(true, &row)) {
    case Stay:
        // The old row is put back on the next pass of the event loop, after this change has
        // finished. revertSelection blocks the list's signals, so no second question follows.
        m_revertRow = previousRow;
        QTimer::singleShot(0, this, &ThemeDesigner::revertSelection);
        break;
    case SavedUnderNewName:
        // The list was rebuilt by the save, so the new theme's row is selected, not the clicked
        // item or the previous one.
        m_revertRow = row;
        QTimer::singleShot(0, this, &ThemeDesigner::revertSelection);
        break;
    default:
        // The question ran other code first, so the index is checked again before it is used.
        if (m_themes.contains(index))
            selectTheme(index);
        break;
    }
}

void ThemeDesigner::revertSelection()
{
    QListWidget *list = ui->listWidgetThemes;
    // A row out of range, such as -1 when there was no previous item or a row beyond a shorter
    // rebuilt list, leaves the selection as it is.
    if (m_revertRow < 0 || m_revertRow >= list->count())
        return;
    const QSignalBlocker blocker(list);
    list->setCurrentRow(m_revertRow);
}
