/*
 * Fills the shared record-filter dialog with the decode view's record types, each listed under its
 * category, and wires up its buttons: All and None check or clear every row, and OK collects the
 * choice and accepts the dialog. The rows come from the fixed table below, added in table order
 * each time addItems() runs. The geometry key passed to the base keeps this dialog's window place
 * apart from the other filters'.
 */
#include "auxtabs/decodefilterdialog.h"

#include "auxtabs/filteritems.h"

#include "ui_decodefilterdialog.h"

namespace {

// One filter row: the category it is listed under, the record code the filter passes and the name
// shown for it.
struct FilterEntry
{
    const char *category;
    int code;
    const char *name;
};

// The dialog's own names, in tree order; they are not the log's record-name table.
constexpr FilterEntry entries[] = {
    {"Power", 0, "Power On"},
    {"Power", 28, "Warm Restart"},
    {"Power", 29, "Cold Restart"},
    {"Power", 127, "Power Off"},
    {"Checks", 1, "Power Up Self Test"},
    {"Checks", 2, "Calibration"},
    {"Checks", 82, "Calibration O2"},
    {"Checks", 83, "Calibration CO2"},
    {"Dive", 3, "Start Of Dive"},
    {"Dive", 19, "Continuation Of Dive"},
    {"Dive", 8, "End Of Dive"},
    {"Batteries", 65, "Battery Gauge B1"},
    {"Batteries", 66, "Battery Gauge B2"},
    {"Tissue Pressures", 33, "N1"},
    {"Tissue Pressures", 34, "N2"},
    {"Tissue Pressures", 35, "N3"},
    {"Tissue Pressures", 36, "H1"},
    {"Tissue Pressures", 37, "H2"},
    {"Tissue Pressures", 38, "H3"},
    {"DPS", 88, "Coefficients"},
    {"DPS", 89, "Measurements"},
    {"Solenoid", 48, "C1"},
    {"Solenoid", 49, "C2"},
    {"Solenoid", 50, "C1 Power On / V2"},
    {"Solenoid", 51, "C2 Power On"},
    {"General", 6, "PPO2 Sampling"},
    {"General", 70, "PPO2 Sampling"},
    {"General", 20, "Scrubber Temperatures"},
    {"General", 9, "Gas Mixes"},
    {"General", 10, "Gas Pressures"},
    {"General", 12, "Decompression"},
    {"General", 13, "Configuration"},
    {"General", 16, "FRC Timestamp"},
    {"Misc", FilterItems::Undefined, "Undefined"},
};

} // namespace

DecodeFilterDialog::DecodeFilterDialog(QWidget *parent)
    : RecordFilterDialog(parent, QStringLiteral("Settings/Geometry Decode Filter")),
      ui(new Ui::DecodeFilterDialog)
{
    ui->setupUi(this);
    // OK stands where the controller filter passes its Close button, together with All and None.
    setUpForm(ui->traceItems, {ui->okBtn, ui->pushButtonAll, ui->pushButtonNone});
}

DecodeFilterDialog::~DecodeFilterDialog()
{
    delete ui;
}

void DecodeFilterDialog::addItems()
{
    // Entries of one category sit together in the table. Codes 6 and 70 both read "PPO2 Sampling"
    // but stay two separate rows, each with its own code, and Undefined sits alone under Misc.
    for (const FilterEntry &entry : entries)
        addItem(QString::fromLatin1(entry.category), entry.code, QString::fromLatin1(entry.name));
}

void DecodeFilterDialog::on_okBtn_clicked()
{
    collectAndAccept();
}

void DecodeFilterDialog::on_pushButtonAll_clicked()
{
    setAllChecked(true);
}

void DecodeFilterDialog::on_pushButtonNone_clicked()
{
    setAllChecked(false);
}
