#pragma once

#include <QString>

// A random UUID of version 4 from the system's secure generator, in lower-case canonical form
// ("xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx").
QString nuevoId();
