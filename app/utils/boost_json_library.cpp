// Boost.JSON in its header-only form, compiled once into the helpers: linked as a shared library,
// it would be mapped and relocated before the first window paints.
#include <boost/json/src.hpp>
