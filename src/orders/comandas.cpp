#include "orders/comandas.h"

#include "core/conversiones.h"

// The zero date-time of the point-of-sale program's dates: day 0 of the serial numbers.
clsComandas::clsComandas() : Fecha_(vb::fechaBase(), QTime(0, 0)) {}
