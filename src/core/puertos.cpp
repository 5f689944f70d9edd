/*
 * Supplies the system clock's current local date and time to the domain.
 */
#include "core/puertos.h"

QDateTime RelojSistema::ahora() const { return QDateTime::currentDateTime(); }
