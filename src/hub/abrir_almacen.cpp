#include "hub/almacen_hub.h"
#include "hub/almacen_sqlite.h"

namespace hub {

std::unique_ptr<AlmacenHub> abrirAlmacenHub(const QString& destino, Avisos& avisos) {
  return std::make_unique<AlmacenSQLite>(destino, avisos);
}

}  // namespace hub
