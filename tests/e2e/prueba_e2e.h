// The fixture of the end-to-end tests: a hub and the databases of two sites of one business
// ("Sede Centro" and "Sede Norte"), agents started by each test; a failed test keeps its
// folder and shows every process's output.
#pragma once

#include <gtest/gtest.h>

#include "entorno_e2e.h"

namespace e2e {

class PruebaDosSedes : public ::testing::Test {
 protected:
  explicit PruebaDosSedes(QString empresa) : empresa_(std::move(empresa)) {}

  void SetUp() override {
    ASSERT_TRUE(env_.valido());
    ASSERT_TRUE(env_.iniciarHub()) << env_.diagnostico().toStdString();
    env_.crearSitio(empresa_, QStringLiteral("00001"), QStringLiteral("Sede Centro"));
    env_.crearSitio(empresa_, QStringLiteral("00002"), QStringLiteral("Sede Norte"));
    ASSERT_FALSE(sitio1().idSyA.isEmpty()) << env_.diagnostico().toStdString();
    ASSERT_FALSE(sitio2().idSyA.isEmpty()) << env_.diagnostico().toStdString();
    ASSERT_NE(sitio1().idSyA, sitio2().idSyA);
  }
  void TearDown() override {
    if (HasFailure()) {
      env_.conservar();
      ADD_FAILURE() << "Processes' output (files kept in " << env_.carpeta().toStdString() << "):\n"
                    << env_.diagnostico().toStdString();
    }
  }

  Sitio& sitio1() { return env_.sitio(0); }
  Sitio& sitio2() { return env_.sitio(1); }

  qint64 contar(const Sitio& s, const QString& sql) { return consultarEntero(s.rutaBase, sql); }
  qint64 pendientesEnHub(const Sitio& s) {
    return consultarEntero(env_.rutaHub(),
                           QStringLiteral("SELECT count(*) FROM REGISTROS WHERE Pendiente = 1 AND Destino = '%1'").arg(s.idSyA));
  }
  // Nothing waits for the site any more: the hub holds nothing for it, and its queue is
  // empty (everything received applied, everything written sent, accepted and purged).
  bool enReposo(const Sitio& s) {
    return pendientesEnHub(s) == 0 && contar(s, QStringLiteral("SELECT count(*) FROM COMUNICACIONES")) == 0;
  }
  qint64 lineasVentas(const Sitio& s) {
    return contar(s, QStringLiteral("SELECT count(*) FROM COMANDAS WHERE Concepto = 'Ventas'"));
  }

  EntornoE2E env_;

 private:
  QString empresa_;
};

}  // namespace e2e
