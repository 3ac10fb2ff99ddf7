/*
 * Fills the shared record-filter dialog with the controller logging view's record kinds as a flat
 * list with no categories, and wires up its buttons: All and None check or clear every row, and
 * Close collects the choice and accepts the dialog.
 */
#include "auxtabs/controllerloggingfilterdialog.h"

#include "auxtabs/filteritems.h"

#include "ui_controllerloggingfilterdialog.h"

namespace {

struct FilterEntry
{
    int code;
    const char *name;
};

// Each entry becomes one top-level row carrying its code; the Undefined entry stands for every
// kind the view does not name.
constexpr FilterEntry entries[] = {
    {99, "Start of Dive"},
    {100, "Resync"},
    {102, "PPO2"},
    {104, "End of Dive"},
    {FilterItems::Undefined, "Undefined"},
};

} // namespace

ControllerLoggingFilterDialog::ControllerLoggingFilterDialog(QWidget *parent)
    : RecordFilterDialog(parent, QStringLiteral("Settings/Geometry Controller Logging Filter")),
      ui(new Ui::ControllerLoggingFilterDialog)
{
    ui->setupUi(this);
    // The tree and the three buttons go to the shared dialog, which handles the geometry key given
    // above.
    setUpForm(ui->traceItems, {ui->closeBtn, ui->pushButtonAll, ui->pushButtonNone});
}

ControllerLoggingFilterDialog::~ControllerLoggingFilterDialog()
{
    delete ui;
}

void ControllerLoggingFilterDialog::addItems()
{
    for (const FilterEntry &entry : entries)
        addTopLevelRecord(entry.code, QString::fromLatin1(entry.name));
}

void ControllerLoggingFilterDialog::on_closeBtn_clicked()
{
    collectAndAccept();
}

void ControllerLoggingFilterDialog::on_pushButtonAll_clicked()
{
    setAllChecked(true);
}

void ControllerLoggingFilterDialog::on_pushButtonNone_clicked()
{
    setAllChecked(false);
}
