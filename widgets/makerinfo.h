#ifndef MAKERINFO_H
#define MAKERINFO_H

// The maker's details shown by the About box and the remote-support window, in one place so that every link to the home page
// leads to the same address.
namespace MakerInfo {

inline const char homePage[] = "https://www.vy-corvane.example/";
// The home page as the About box shows it.
inline const char homePageText[] = "WWW.VY-CORVANE.EXAMPLE";

// How to reach the maker's support desk; the remote-support window gives the same contact as the
// About box.
inline const char supportEmail[] = "support@vy-corvane.example";
inline const char telephone[] = "+44 1632 960140";

// The contact block, one line each. The telephone numbers lie in a range set aside for fiction,
// so no real line is ever called from it.
inline const char *const contactLines[] = {
    "Vy Corvane Ltd",
    "Unit 4, Harbour Works",
    "Quay Road",
    "Penryn",
    "United Kingdom",
    "Tel: +44 1632 960140",
    "Fax: +44 1632 960141",
};

} // namespace MakerInfo

#endif // MAKERINFO_H
