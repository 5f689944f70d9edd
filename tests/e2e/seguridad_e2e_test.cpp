// End to end with keys and TLS: tamsel-hub serving TLS with a throwaway authority's
// certificate, two sites registered with their keys, their agents reaching it at https://.
// A web shop's order posted through the operator API is booked once at its site while a
// product change goes from one site to the other; a third party who knows a site's
// identifier but not its key gets nothing and acknowledges nothing; the status page, read
// by a real headless Chromium, shows both sites.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "prueba_e2e.h"
#include "json/json.h"
#include "registros_e2e.h"
#include "support/ca_prueba.h"
#include "support/cliente_hub.h"

using namespace e2e;
using namespace prueba_hub;

namespace {

const QString kCliente = QStringLiteral("EMPRESA001");
const QString kChromium = QStringLiteral("/usr/bin/chromium");

const Cliente kLuis = {QStringLiteral("Luis Pe\u00f1a"), QStringLiteral("Carrera 7 # 12-30"), QStringLiteral("3109876543"),
                       QStringLiteral("80123456"), QStringLiteral("luis@example.com")};

// The last line of a key-making command is the key.
QString ultimaLinea(const QString& salida) { return salida.trimmed().section(QLatin1Char('\n'), -1).trimmed(); }

class SeguridadE2E : public PruebaE2E {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ca_.valida()) << ca_.error().toStdString();
    crearSitios();
    bool ok = false;
    for (int i = 0; i < 2; ++i) {
      Sitio& s = env_.sitio(i);
      const QString clave = ultimaLinea(env_.comandoHub(
          {QStringLiteral("site"), QStringLiteral("add"), kCliente, s.idSyA.mid(10), QStringLiteral("--name"), s.nombre}, &ok));
      ASSERT_TRUE(ok) << env_.diagnostico().toStdString();
      ASSERT_EQ(clave.size(), 43);
      ASSERT_TRUE(ejecutar(s.rutaBase, QStringLiteral("INSERT INTO XX0100 (NOMBRE, DESCRIPCION) VALUES ('Clave Servidor', '%1'), "
                                                      "('Certificado CA Servidor', '%2')")
                                           .arg(clave, ca_.ca())));
    }
    operador_ = ultimaLinea(env_.comandoHub({QStringLiteral("operator"), QStringLiteral("add"), QStringLiteral("--name"),
                                             QStringLiteral("Tienda web")},
                                            &ok));
    ASSERT_TRUE(ok) << env_.diagnostico().toStdString();
    env_.setOpcionesHub({QStringLiteral("--tls-cert"), ca_.certificado(), QStringLiteral("--tls-key"), ca_.clave()});
    env_.setTLS(true);
    ASSERT_TRUE(env_.iniciarHub()) << env_.diagnostico().toStdString();
    ASSERT_TRUE(env_.hub()->salida().contains(QStringLiteral("TLS, site keys required"))) << env_.diagnostico().toStdString();
  }
  RespuestaHub pedir(const QByteArray& bytes) { return intercambiar(env_.puertoHub(), bytes, ca_.ca()); }

  CaPrueba ca_;
  QString operador_;
};

}  // namespace

TEST_F(SeguridadE2E, DosSedesConClavesPorTLSPedidoDelOperadorYTerceroSinClave) {
  // The web shop's order for site 1: the catalogue, two lines and the print request.
  const QStringList objetos = {
      jsonInsumo(sitio1().idSyA, QStringLiteral("9001"), QStringLiteral("PAPAS A LA FRANCESA")),
      jsonProducto(sitio1().idSyA, {QStringLiteral("101"), QStringLiteral("HAMBURGUESA CLASICA"), QStringLiteral("18000")}),
      jsonLineaPedido(sitio1().idSyA, kLuis, {QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("sin cebolla"), QStringLiteral("9001")}),
      jsonLineaPedido(sitio1().idSyA, kLuis, {QStringLiteral("101"), QStringLiteral("2"), QString(), QString()}),
      jsonImpresionCuenta(sitio1().idSyA, kLuis.telefono)};
  const RespuestaHub alta = pedir(peticionOperador("POST", "/api/records", listaJSON(objetos).toUtf8(), operador_));
  ASSERT_EQ(alta.codigo, 200) << alta.cuerpo.toStdString() << env_.diagnostico().toStdString();
  const JsonValor ids = *leerJSON(QString::fromUtf8(alta.cuerpo)).miembro(QStringLiteral("ids"));
  ASSERT_EQ(ids.cantidad(), objetos.size());
  ASSERT_EQ(pendientesEnHub(sitio1()), objetos.size());

  // A third party who knows site 1's identifier: no key, a guessed key, or clear text.
  const QString fetch = QStringLiteral("r=servicio/getData&idSyA=") + sitio1().idSyA;
  QStringList acuses;
  for (int i = 0; i < ids.cantidad(); ++i)
    acuses << QStringLiteral("{\"id\":\"%1\",\"Servicio\":\"0\",\"Tabla\":\"0\",\"Origen\":\"%2\",\"Destino\":\"000000000000000\","
                             "\"Funcion\":\"A\",\"Enviado\":\"0\",\"Campo1\":\"%3\"}")
                  .arg(i + 1)
                  .arg(sitio1().idSyA, ids.elementos()[i].aTexto());
  const QString envio = QStringLiteral("r=servicio/setData&idSyA=") + sitio1().idSyA + QStringLiteral("&dato=") + listaJSON(acuses);
  struct Intento {
    const char* nombre;
    QByteArray bytes;
    int codigo;
  };
  const Intento intentos[] = {
      {"fetch without a key", peticionAgente(fetch), 401},
      {"fetch with a guessed key", peticionAgente(fetch, QStringLiteral("0000000000000000000000000000000000000000000")), 403},
      {"acknowledgements without a key", peticionAgente(envio), 401},
      {"acknowledgements with a guessed key", peticionAgente(envio, QStringLiteral("clave")), 403},
  };
  for (const Intento& i : intentos) {
    SCOPED_TRACE(i.nombre);
    const RespuestaHub r = pedir(i.bytes);
    EXPECT_EQ(r.codigo, i.codigo);
    EXPECT_FALSE(r.cuerpo.contains("Luis"));
    EXPECT_EQ(pendientesEnHub(sitio1()), objetos.size());
  }
  const RespuestaHub claro = intercambiar(env_.puertoHub(), peticionAgente(fetch), {}, 5000);
  EXPECT_EQ(claro.codigo, 0);
  EXPECT_EQ(pendientesEnHub(sitio1()), objetos.size());

  // A product made at site 1 for site 2, queued as the point-of-sale program does.
  const Producto nuevo = {QStringLiteral("205"), QStringLiteral("ENSALADA DE LA CASA"), QStringLiteral("15500")};
  ASSERT_TRUE(ejecutar(sitio1().rutaBase, sqlRegistroSaliente(sitio1().idSyA, sitio2().idSyA, 2, camposProducto(nuevo))));

  ASSERT_TRUE(env_.iniciarAgente(sitio1()));
  ASSERT_TRUE(env_.iniciarAgente(sitio2()));
  ASSERT_TRUE(esperar([&] {
    return contar(sitio2(), QStringLiteral("SELECT count(*) FROM Productos WHERE CodigoAB = '205'")) == 1 &&
           contar(sitio1(), QStringLiteral("SELECT count(*) FROM COMANDAS WHERE NombreProducto = 'Impresion Cuenta'")) == 1;
  }, kPlazoMs));
  ASSERT_TRUE(esperar([&] { return enReposo(sitio1()) && enReposo(sitio2()); }, kPlazoMs));

  // The order, booked once at site 1, on one delivery table; nothing of it at site 2.
  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(*) FROM COMANDAS WHERE Concepto = 'Ventas' AND ClienteNombre = 'LUIS PE\u00d1A'")), 2);
  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(DISTINCT idmesa) FROM COMANDAS WHERE Concepto = 'Ventas'")), 1);
  EXPECT_EQ(contar(sitio1(), QStringLiteral("SELECT count(*) FROM TERCEROS WHERE Telefono1 = '3109876543'")), 1);
  EXPECT_EQ(contar(sitio2(), QStringLiteral("SELECT count(*) FROM COMANDAS WHERE Concepto = 'Ventas'")), 0);
  // The sites' own requests were never refused.
  EXPECT_FALSE(env_.hub()->salida().contains(sitio2().idSyA + QStringLiteral(" -> 40")));

  // The status, as JSON.
  const RespuestaHub estado = pedir(peticionOperador("GET", "/status", {}, operador_));
  ASSERT_EQ(estado.codigo, 200);
  const JsonValor e = leerJSON(QString::fromUtf8(estado.cuerpo));
  const JsonValor* sitios = e.miembro(QStringLiteral("sites"));
  ASSERT_TRUE(sitios && sitios->cantidad() == 2) << estado.cuerpo.toStdString();
  for (int i = 0; i < 2; ++i) {
    const JsonValor& s = sitios->elementos()[i];
    EXPECT_EQ(s.miembro(QStringLiteral("site"))->aTexto(), env_.sitio(i).idSyA);
    EXPECT_EQ(s.miembro(QStringLiteral("lastAddress"))->aTexto(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.miembro(QStringLiteral("waiting"))->aTexto(), QStringLiteral("0"));
  }
  EXPECT_TRUE(sitios->elementos()[0].miembro(QStringLiteral("lastError"))->aTexto().contains(QStringLiteral("refused")));

  // The page, in a real browser: the operator key as the password, the hub's certificate
  // pinned by its public key (the browser's own store does not know the test authority).
  if (!QFile::exists(kChromium)) GTEST_SKIP() << "Chromium is not installed (" << kChromium.toStdString() << "): status page not checked in a browser";
  QProcess spki;
  spki.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("openssl x509 -pubkey -noout -in '%1' | openssl pkey -pubin -outform der | "
                                                                          "openssl dgst -sha256 -binary | base64").arg(ca_.certificado())});
  ASSERT_TRUE(spki.waitForFinished(30000));
  const QString huella = QString::fromLatin1(spki.readAllStandardOutput()).trimmed();
  QTemporaryDir perfil;
  QProcess navegador;
  navegador.start(kChromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                              QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                              QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + perfil.path(),
                              QStringLiteral("--ignore-certificate-errors-spki-list=") + huella, QStringLiteral("--dump-dom"),
                              QStringLiteral("https://operador:%1@127.0.0.1:%2/").arg(operador_).arg(env_.puertoHub())});
  ASSERT_TRUE(navegador.waitForFinished(60000)) << "Chromium did not finish";
  const QString dom = QString::fromUtf8(navegador.readAllStandardOutput());
  EXPECT_TRUE(dom.contains(QStringLiteral("<td class=\"nombre\">Sede Centro</td><td class=\"id\">%1</td>").arg(sitio1().idSyA)))
      << dom.toStdString() << navegador.readAllStandardError().toStdString();
  EXPECT_TRUE(dom.contains(QStringLiteral("<td class=\"nombre\">Sede Norte</td><td class=\"id\">%1</td>").arg(sitio2().idSyA)));
  EXPECT_TRUE(env_.hub()->salida().contains(QStringLiteral("GET / operator 1 -> 200 status page")));
}
