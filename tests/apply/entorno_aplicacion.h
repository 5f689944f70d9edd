// The apply pass wired over a fresh test database: queue, loaders, party operations and the
// dispatcher, with a fixed clock (07/12/2026 10:30:00, a Monday) and recording notices.
// recibir() stores a change record as the inbound store would.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "apply/aplicador_comunicaciones.h"
#include "apply/manejador_catalogo.h"
#include "apply/operaciones_terceros.h"
#include "core/conversiones.h"
#include "core/valores_programa.h"
#include "db/dao_conexion.h"
#include "orders/cargador_entidades.h"
#include "queue/cola_comunicaciones.h"
#include "support/base_prueba.h"

namespace prueba {

// Default origin of received records, and a destination that is not this site in the retirement
// test.
inline const QString kOtroSitio = QStringLiteral("000000000200001");

class EntornoAplicacion {
 public:
  // Each object takes the ones built before it, so the construction order matters. regimen is set
  // before any of them is built.
  EntornoAplicacion() {
    valores.regimen = QStringLiteral("Simplificado");
    cola = std::make_unique<ColaComunicaciones>(dao());
    cargador = std::make_unique<CargadorEntidades>(dao(), valores, reloj);
    terceros = std::make_unique<OperacionesTerceros>(dao(), *cola, *cargador, reloj);
    aplicador = std::make_unique<AplicadorComunicaciones>(dao(), *cola, *cargador, *terceros, valores, reloj);
    avisos().consola.clear();  // the line that says the database was opened
  }

  DAO_Conexion& dao() { return base.dao(); }
  AvisosDePrueba& avisos() { return base.avisos(); }
  ManejadorCatalogo& catalogo() { return aplicador->catalogo(); }
  const QString& sitio() const { return base.sitio(); }
  // One apply pass over the queued records.
  void pasada() { aplicador->aplicarComunicacion(); }

  // Stores a received record (Campo1.. from campos) and answers its id.
  int recibir(int tabla, const QString& funcion, const QStringList& campos, const QString& destino = QString(),
              int servicio = 2, const QString& origen = kOtroSitio) {
    // Columns and placeholders grow together, one Campo per list entry. A null destino becomes
    // this site's code, while an empty but non-null string is stored as empty.
    QString columnas = QStringLiteral("Servicio, Tabla, Origen, Destino, Funcion");
    QString marcas = QStringLiteral("?, ?, ?, ?, ?");
    Parametros p{Variant::entero(static_cast<int16_t>(servicio)), Variant(tabla), Variant(origen),
                 Variant(destino.isNull() ? sitio() : destino), Variant(funcion)};
    for (int i = 0; i < campos.size(); ++i) {
      columnas += QStringLiteral(", Campo%1").arg(i + 1);
      marcas += QStringLiteral(", ?");
      p.push_back(Variant(campos[i]));
    }
    dao().comandoDatos(QStringLiteral("INSERT INTO COMUNICACIONES (") + columnas + QStringLiteral(") VALUES (") + marcas +
                           QStringLiteral(")"),
                       p);
    // MAX(id) returns the new record's id only while ids keep growing.
    return vb::CLng(valor(QStringLiteral("SELECT MAX(id) AS m FROM COMUNICACIONES")));
  }

  // Campo1.. from a list where position n-1 holds CampoN.
  static QStringList campos(std::initializer_list<std::pair<int, QString>> valores) {
    // For example, {{2,"a"},{5,"b"}} gives ["", "a", "", "", "b"]; padding uses null QStrings, and
    // a later pair with a smaller n just overwrites its slot.
    QStringList l;
    for (const auto& [n, v] : valores) {
      while (l.size() < n) l.append(QString());
      l[n - 1] = v;
    }
    return l;
  }

  Variant valor(const QString& sql, const Parametros& p = {}) {
    auto rs = dao().Query(sql, p);
    // An empty result gives an empty Variant, so contar() and texto() need no row check.
    if (DAO_Conexion::RsVacio(rs)) return Variant();
    return rs->fieldValue(0);
  }
  QString texto(const QString& sql, const Parametros& p = {}) {
    const Variant v = valor(sql, p);
    // Both a null and an empty value come back as a null QString.
    return (v.esNulo() || v.esVacio()) ? QString() : vb::CStr(v);
  }
  int contar(const QString& tablaYFiltro, const Parametros& p = {}) {
    // The argument follows "SELECT COUNT(*) FROM", so it may carry a WHERE clause or a join.
    return vb::CLng(valor(QStringLiteral("SELECT COUNT(*) FROM ") + tablaYFiltro, p));
  }
  // True while the record is still in COMUNICACIONES, that is, not applied and removed.
  bool pendiente(int id) { return contar(QStringLiteral("COMUNICACIONES WHERE id = ") + QString::number(id)) == 1; }

  // Declared before the unique_ptr members, so the database, clock and settings outlive the
  // objects that use them.
  BasePrueba base;
  // A fixed clock; tests move it only through avanzar().
  RelojFijo reloj{QDateTime(QDate(2026, 12, 7), QTime(10, 30, 0))};
  ValoresPrograma valores;
  std::unique_ptr<ColaComunicaciones> cola;
  std::unique_ptr<CargadorEntidades> cargador;
  std::unique_ptr<OperacionesTerceros> terceros;
  std::unique_ptr<AplicadorComunicaciones> aplicador;
};

}  // namespace prueba
