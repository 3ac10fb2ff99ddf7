/*
 * Defines the abstract source's virtual destructor out of line, and nothing else.
 */
#include "diveview/profilesource.h"

ProfileSource::~ProfileSource() = default;
