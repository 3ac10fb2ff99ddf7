/*
 * Builds, once at construction, tables that name each byte of the display EEPROM in three layouts
 * and each byte of a controller EEPROM, then answers name queries from them. The constructor sets
 * up the form and fills the display table, then the controller table. The two query methods only
 * read these arrays and return an empty string for an address or layout out of range. Display
 * names come in four passes: names shared by every layout, numbered runs, diluent bytes placed
 * differently per layout, and a per-layout table whose null entries leave earlier names standing.
 */
#include "tabsystemvariables.h"

#include "ui_tabsystemvariables.h"

namespace {

// An EEPROM byte address paired with its name; used for the shared display names and for the
// controller names.
struct Named
{
    int address;
    const char *name;
};

// Display bytes that carry the same name in every layout (runs are filled in code).
constexpr Named commonDisplayNames[] = {
    {0x000, "Valid code"},
    {0x00F, "Switch depth High to Low"},
    {0x011, "Diluent select"},
    {0x012, "Gas select"},
    {0x02A, "Rtc binary days"},
    {0x02B, "Rtc binary months"},
    {0x02C, "Rtc binary years"},
    {0x02D, "Rtc binary hours"},
    {0x02E, "Rtc binary minutes"},
    {0x02F, "Rtc binary seconds"},
    {0x030, "Total time on unit L"},
    {0x031, "Total time on unit H"},
    {0x032, "Total time on unit U"},
    {0x033, "Total dive time L"},
    {0x034, "Total dive time H"},
    {0x035, "Total dive time U"},
    {0x036, "Elapsed on time L"},
    {0x037, "Elapsed on time H"},
    {0x038, "CNS L"},
    {0x039, "CNS H"},
    {0x03A, "OTU L"},
    {0x03B, "OTU H"},
    {0x03C, "-"},
    {0x03D, "-"},
    {0x03E, "-"},
    {0x03F, "-"},
    {0x040, "End of last dive day"},
    {0x041, "End of last dive month"},
    {0x042, "End of last dive year"},
    {0x043, "End of last dive hour"},
    {0x044, "End of last dive minute"},
    {0x045, "End of last dive second"},
    {0x046, "Last dive time L"},
    {0x047, "Last dive time H"},
    {0x048, "Last dive depth L"},
    {0x049, "Last dive depth H"},
    {0x04A, "Dive number L"},
    {0x04B, "Dive number H"},
    {0x04C, "Deepest depth pressure L"},
    {0x04D, "Deepest depth pressure H"},
    {0x04E, "Setpoint"},
    {0x04F, "Setpoint low"},
    {0x050, "Setpoint high"},
    {0x051, "Mode flags A"},
    {0x052, "Shutdown pressure L"},
    {0x053, "Shutdown pressure H"},
    {0x054, "Dive time L"},
    {0x055, "Dive time H"},
    {0x056, "Max dive depth L"},
    {0x057, "Max dive depth H"},
    {0x058, "Surface pressure L"},
    {0x059, "Surface pressure H"},
    {0x05A, "Surface interval hours"},
    {0x05B, "Surface interval minutes"},
    {0x05C, "Display Errors"},
    {0x05D, "Logbook Pointer L"},
    {0x05E, "Logbook Pointer H"},
    {0x05F, "TTS Minutes L"},
    {0x060, "TTS Minutes H"},
    {0x061, "Ceiling Pressure L"},
    {0x062, "Ceiling Pressure H"},
    {0x063, "Deepest Possible Stop L"},
    {0x064, "Deepest Possible Stop H"},
    {0x07F, "-"},
    {0x100, "EEPROM Log Book"},
    {0x120, "Extended Sys Vars"},
};

// Display bytes whose name depends on the layout: layout 1, 2 and 3.
struct LayoutNamed
{
    int address;
    // Index 0 is layout 1; a null entry leaves that layout's name as the earlier passes set it.
    const char *names[3];
};

// Applied last. Its null entries keep what the diluent loops wrote, so in layout 1 byte 0x079
// stays "Diluent10 oxygen percent".
constexpr LayoutNamed layoutDisplayNames[] = {
    {0x001, {"Logging pointer U", "Logging pointer 3", "Logging pointer 3"}},
    {0x002, {"Logging pointer H", "Logging pointer 2", "Logging pointer 2"}},
    {0x003, {"Logging pointer L", "Logging pointer 1", "Logging pointer 1"}},
    {0x004, {"Max logging pointer U", "Logging pointer 0 ", "Logging pointer 0 "}},
    {0x005, {"Max logging pointer H", "Log Book pointer H", "Log Book pointer H"}},
    {0x006, {"Max logging pointer L", "Log Book pointer L", "Log Book pointer L"}},
    {0x007, {"Hud intensity", "Hud intensity", "Conservatism"}},
    {0x008, {"Brightness", "Brightness", "Gradient factor RB low"}},
    {0x009, {"Calibration days", "Calibration days", "Gradient factor RB high"}},
    {0x00A, {"Calibration months", "Calibration months", "Gradient factor BO low"}},
    {0x00B, {"Calibration years", "Calibration years", "Gradient factor BO high"}},
    {0x00C, {"Calibration hours", "Calibration hours", "Gradient factor OC low"}},
    {0x00D, {"Calibration minutes", "Calibration minutes", "Gradient factor OC high"}},
    {0x00E, {"Calibration seconds", "Calibration seconds", "Switch depth Low to High"}},
    {0x010, {"Contrast", "Colour theme", "Colour theme"}},
    {0x013, {"Gradient factor low", "Gradient factor low", "Global OC EAD Limit"}},
    {0x014, {"Gradient factor high", "Gradient factor high", "Global OC PPO2 gt10m"}},
    {0x015, {"Conservatism", "Conservatism", "Global OC PPO lt10m"}},
    {0x016, {"Switch depth Low to High", "Switch depth Low to High", "OC Gas enables H"}},
    {0x017, {"Option flags", "Option flags", "OC Gas enables LL"}},
    {0x065, {"Status SD flags", "Status SD flags", "0"}},
    {0x066, {"Restart count", "Restart count", "0"}},
    {0x073, {nullptr, nullptr, "Calibration days"}},
    {0x074, {nullptr, nullptr, "Calibration months"}},
    {0x075, {nullptr, nullptr, "Calibration years"}},
    {0x076, {nullptr, nullptr, "Calibration hours"}},
    {0x077, {nullptr, nullptr, "Calibration minutes"}},
    {0x078, {nullptr, nullptr, "Calibration seconds"}},
    {0x079, {nullptr, "-", "HUD Intensity"}},
    {0x07A, {nullptr, "-", "Brightness"}},
    {0x07B, {nullptr, "-", "Brightness low"}},
    {0x07C, {nullptr, "-", "Option flags"}},
    {0x07D, {nullptr, "-", "-"}},
    {0x07E, {nullptr, "-", "-"}},
};

// Controller bytes not listed here, such as 0x01 to 0x06 and 0x08, keep an empty name.
constexpr Named controllerNames[] = {
    {0x00, "Valid code"},
    {0x07, "Hud intensity"},
    {0x09, "C1 Calibration factor L"},
    {0x0A, "C1 Calibration factor H"},
    {0x0B, "C2 Calibration factor L"},
    {0x0C, "C2 Calibration factor H"},
    {0x0D, "C3 Calibration factor L"},
    {0x0E, "C3 Calibration factor H"},
};

// For example, diluentName(7, "helium") gives "Diluent7 helium percent".
QString diluentName(int diluent, const char *gas)
{
    return QStringLiteral("Diluent%1 %2 percent").arg(diluent).arg(QLatin1String(gas));
}

} // namespace

tabSystemVariables::tabSystemVariables(QWidget *parent)
    : QWidget(parent), ui(new Ui::tabSystemVariables)
{
    ui->setupUi(this);
    // Both tables are complete when the constructor returns, so any later query sees every name.
    fillDisplayNames();
    fillControllerNames();
}

tabSystemVariables::~tabSystemVariables() = default;

QString tabSystemVariables::displayVariableName(int address, int layout) const
{
    // Raw values may be passed: layout 0 or address 0x400 gives an empty string instead of
    // indexing past the arrays.
    if (address < 0 || address >= DisplayBytes || layout < 1 || layout > DisplayLayouts)
        return {};
    // The layout is 1-based outside and 0-based here. Address 0x01A gives "Diluent1 nitrogen
    // percent" in layout 1 but "Diluent2 oxygen percent" in layout 3.
    return m_displayVariableNames[size_t(address)][size_t(layout - 1)];
}

QString tabSystemVariables::controllerVariableName(int address) const
{
    if (address < 0 || address >= ControllerBytes)
        return {};
    return m_controllerVariableNames[size_t(address)];
}

void tabSystemVariables::fillDisplayNames()
{
    // Every name is cleared first, so bytes no pass writes, such as 0x101 to 0x11F and 0x121 to
    // 0x3FF, read as empty.
    for (auto &row : m_displayVariableNames)
        row.fill(QString());
    auto setAll = [this](int address, const QString &name) {
        m_displayVariableNames[size_t(address)].fill(name);
    };
    for (const Named &entry : commonDisplayNames)
        setAll(entry.address, QLatin1String(entry.name));
    // These four-byte runs fill 0x067 to 0x072, between the shared names and the layout table.
    for (int i = 0; i < 4; ++i) {
        setAll(0x067 + i, QStringLiteral("DiverID,%1").arg(i));
        setAll(0x06B + i, QStringLiteral("LVD_A,%1").arg(i));
        setAll(0x06F + i, QStringLiteral("LVD_X,%1").arg(i));
    }
    // Nitrogen n = 1 lands at 0x080 and n = 64 at 0x0BF; helium follows at 0x0C0 to 0x0FF, ending
    // just before the 0x100 name.
    for (int n = 1; n <= 64; ++n) {
        setAll(0x07F + n, QStringLiteral("Nitrogen Pressures %1").arg(n));
        setAll(0x0BF + n, QStringLiteral("Helium Pressures %1").arg(n));
    }

    // Diluents: layouts 1 and 2 keep oxygen, helium and nitrogen of diluents 1-6 at 0x018 on,
    // then oxygen and helium of diluents 7-9 (layout 1: to 12) at 0x073 on; layout 3 keeps
    // oxygen and helium of diluents 1-9 at 0x018 on.
    for (int k = 1; k <= 6; ++k) {
        // Three bytes per diluent: diluent 2 starts at 0x01B and diluent 6 ends at 0x029, just
        // before the shared clock bytes at 0x02A.
        const int at = 0x018 + 3 * (k - 1);
        const QString names[]
            = {diluentName(k, "oxygen"), diluentName(k, "helium"), diluentName(k, "nitrogen")};
        // Only columns 0 and 1 (layouts 1 and 2) are written here; layout 3 gets the same span
        // with a two-byte stride below.
        for (int i = 0; i < 3; ++i)
            m_displayVariableNames[size_t(at + i)][0] = m_displayVariableNames[size_t(at + i)][1]
                = names[i];
    }
    for (int k = 7; k <= 12; ++k) {
        const int at = 0x073 + 2 * (k - 7);
        // Diluents 7 to 9 go to layouts 1 and 2, and 10 to 12 only to layout 1. For example, k =
        // 10 sits at 0x079 and 0x07A, where the table gives layouts 2 and 3 their own names.
        const int lastLayout = k <= 9 ? 2 : 1;
        for (int layout = 0; layout < lastLayout; ++layout) {
            m_displayVariableNames[size_t(at)][size_t(layout)] = diluentName(k, "oxygen");
            m_displayVariableNames[size_t(at + 1)][size_t(layout)] = diluentName(k, "helium");
        }
    }
    for (int k = 1; k <= 9; ++k) {
        // For example, diluent 9 lands at 0x028 and 0x029, so this run ends exactly where the
        // three-byte run of layouts 1 and 2 ends.
        const int at = 0x018 + 2 * (k - 1);
        m_displayVariableNames[size_t(at)][2] = diluentName(k, "oxygen");
        m_displayVariableNames[size_t(at + 1)][2] = diluentName(k, "helium");
    }

    for (const LayoutNamed &entry : layoutDisplayNames)
        for (int layout = 0; layout < DisplayLayouts; ++layout)
            if (entry.names[layout])
                m_displayVariableNames[size_t(entry.address)][size_t(layout)]
                    = QLatin1String(entry.names[layout]);
}

void tabSystemVariables::fillControllerNames()
{
    // All 256 names are cleared so that bytes absent from the list read as empty.
    m_controllerVariableNames.fill(QString());
    for (const Named &entry : controllerNames)
        m_controllerVariableNames[size_t(entry.address)] = QLatin1String(entry.name);
}
