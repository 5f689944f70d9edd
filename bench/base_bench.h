// What the benchmarks share: notices that show nothing (console lines are only counted), a
// site database in a temporary folder with its connection open, and a main() for benchmarks
// that need Qt's event machinery.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "core/puertos.h"
#include "db/crear_base.h"
#include "db/dao_conexion.h"

namespace bench {

class AvisosMudos : public Avisos {
 public:
  void escribirConsola(const QString&) override { ++lineas; }
  void mostrarGlobo(const QString&, int, const QString&, int) override {}
  void mostrarMensaje(const QString&, IconoMensaje, const QString&) override {}
  QString pedirTexto(const QString&, const QString&, const QString& porDefecto) override { return porDefecto; }
  void procesarEventos() override {}
  int lineas = 0;
};

// A new site database (client 0000000001, branch 00001, business date 2026-12-07) and its
// connection.
struct BaseSitio {
  BaseSitio() {
    ruta = dir.filePath(QStringLiteral("pos.mdb"));
    sitio = db::crearBaseDatos(ruta, QStringLiteral("0000000001"), QStringLiteral("00001"), QStringLiteral("Bench"),
                               QDate(2026, 12, 7));
    dao = std::make_unique<DAO_Conexion>(avisos);
    dao->setDataFile(ruta);
    dao->conectar();
  }
  // Stores a received record for this site: service 2, the table code, the function and
  // Campo1.. as given.
  void recibir(int tabla, const QString& origen, const QString& funcion, const QStringList& campos) {
    QString columnas = QStringLiteral("Servicio, Tabla, Origen, Destino, Funcion, Enviado");
    QString marcas = QStringLiteral("2, ?, ?, ?, ?, 0");
    Parametros p{Variant(tabla), Variant(origen), Variant(sitio), Variant(funcion)};
    for (int i = 0; i < campos.size(); ++i) {
      columnas += QStringLiteral(", Campo%1").arg(i + 1);
      marcas += QStringLiteral(", ?");
      p.push_back(Variant(campos[i]));
    }
    dao->comandoDatos(QStringLiteral("INSERT INTO COMUNICACIONES (") + columnas + QStringLiteral(") VALUES (") + marcas +
                          QStringLiteral(")"),
                      p);
  }

  QTemporaryDir dir;
  QString ruta;
  QString sitio;  // the site identifier
  AvisosMudos avisos;
  std::unique_ptr<DAO_Conexion> dao;
};

inline int principalQt(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
