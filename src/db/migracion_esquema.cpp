#include "db/migracion_esquema.h"

#include <QStringList>

#include "db/conexion.h"
#include "db/plegado.h"

namespace db {
namespace {

struct IndiceTexto {
  const char* nombre;
  const char* tabla;
  std::vector<const char*> columnas;
};

// Every index that serves a comparison of text. Text columns are indexed folded; other
// columns as they are.
const std::vector<IndiceTexto>& indicesTexto() {
  static const std::vector<IndiceTexto> indices = {
      {"XX0100_NOMBRE", "XX0100", {"NOMBRE"}},
      {"COMUNICACIONES_DESTINO", "COMUNICACIONES", {"Destino", "Tabla"}},
      {"COMUNICACIONES_CAMPO40", "COMUNICACIONES", {"Campo40"}},
      {"COMUNICACIONES_CAMPO1", "COMUNICACIONES", {"Campo1"}},
      {"COMANDAS_NOMBREPRODUCTO", "COMANDAS", {"nombreproducto"}},
      {"COMANDAS_IDMESA", "COMANDAS", {"idmesa", "estado"}},
      {"COMANDAS_TERCERO", "COMANDAS", {"Tercero", "estado"}},
      {"TERCEROS_TELEFONO1", "TERCEROS", {"Telefono1"}},
      {"TERCEROS_IDDOCUMENTO", "TERCEROS", {"IdDocumento"}},
      {"SUCYAGEN_CLIENTE", "SUCYAGEN", {"idCliente", "IdSyA"}},
      {"SUCYAGEN_TERCERO", "SUCYAGEN", {"Tercero"}},
      {"PSYAG_CODIGO", "PSYAG", {"CODIGO"}},
      {"PRODUCTOS_NOMBRE", "PRODUCTOS", {"NombreProducto"}},
      {"INSUMOS_CODIGO", "INSUMOS", {"Codigo"}},
      {"INSUMOS_NOMBRE", "INSUMOS", {"Nombre"}},
      {"RZS_PRODUCTO", "RZS", {"Producto"}},
      {"PREPARACIONES_CODIGO", "PREPARACIONES", {"Codigo"}},
      {"MOVINVHOY_NUMERORR", "MOVINVHOY", {"NumeroRR"}},
      {"MOVINV_NUMERORR", "MOVINV", {"NumeroRR"}},
      {"MOVINV_CODIGO", "MOVINV", {"Codigo", "Concepto", "Fecha"}},
      {"CXPG_TERCERO", "CXPG", {"Tercero"}},
  };
  return indices;
}

QString citar(const QString& nombre) { return QLatin1Char('"') + nombre + QLatin1Char('"'); }

QString sqlIndice(const IndiceTexto& ix, const InfoTabla& tabla) {
  QStringList partes;
  for (const char* nombre : ix.columnas) {
    const InfoColumna* c = tabla.columna(QLatin1String(nombre));
    if (!c) return QString();
    const bool texto = c->clase == ClaseTipo::Texto || c->clase == ClaseTipo::TextoLargo;
    partes << (texto ? claveTextoSql(citar(c->nombre)) : citar(c->nombre));
  }
  return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(citar(QLatin1String(ix.nombre)), citar(tabla.nombre), partes.join(QStringLiteral(", ")));
}

}  // namespace

void actualizarEsquema(Conexion& c) {
  std::vector<QString> pasos;
  for (const auto& ix : indicesTexto()) {
    const InfoTabla* tabla = c.tabla(QLatin1String(ix.tabla));
    if (!tabla) continue;
    const QString crear = sqlIndice(ix, *tabla);
    if (crear.isEmpty()) continue;
    const auto fila = c.leerFilaNativa(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"),
                                       {ValorSql::texto(QLatin1String(ix.nombre))});
    if (!fila.empty() && fila[0].tipo == ValorSql::Texto && fila[0].s == crear) continue;
    pasos.push_back(QStringLiteral("DROP INDEX IF EXISTS %1").arg(citar(QLatin1String(ix.nombre))));
    pasos.push_back(crear);
  }
  if (pasos.empty()) return;
  c.empezar();
  try {
    for (const auto& p : pasos) c.ejecutarNativo(p, {});
    c.confirmar();
  } catch (...) {
    c.deshacer();
    c.invalidarEsquema();
    throw;
  }
  c.invalidarEsquema();
}

}  // namespace db
