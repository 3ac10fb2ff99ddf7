#ifndef VY_DIVEVIEW_FORMATDEPTHFEETINCHES_H
#define VY_DIVEVIEW_FORMATDEPTHFEETINCHES_H

#include <QString>

// A depth in metres as feet and inches, for example 10 m as 32' 6".
QString formatDepthFeetInches(double metres);

#endif // VY_DIVEVIEW_FORMATDEPTHFEETINCHES_H
