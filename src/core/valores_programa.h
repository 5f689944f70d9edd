// Program-wide values loaded once at start-up and read by the apply handlers.
#pragma once

#include <QString>
#include <cstdint>

struct ValoresPrograma {
  QString fechaTrabajo;               // business date, "yyyy-MM-dd"
  QString regimen;                    // tax regime of the site
  int16_t digitosCodigoInv = 4;       // digits of new inventory codes
  bool bloquearRemisionRemota = false;
};
