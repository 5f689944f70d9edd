#include "hub/almacen_hub.h"
#include "hub/almacen_postgres.h"
#include "hub/almacen_sqlite.h"

namespace hub {

std::unique_ptr<AlmacenHub> abrirAlmacenHub(const QString& destino, Avisos& avisos) {
  if (destino.startsWith(QLatin1String("postgresql://")) || destino.startsWith(QLatin1String("postgres://")))
    return std::make_unique<AlmacenPostgres>(destino, avisos);
  return std::make_unique<AlmacenSQLite>(destino, avisos);
}

}  // namespace hub
