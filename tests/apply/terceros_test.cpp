// Received branches and users, and the party lookups the order handlers use.
#include <gtest/gtest.h>

#include "apply/campos_registro.h"
#include "apply/entorno_aplicacion.h"

namespace {

using prueba::EntornoAplicacion;
using C = EntornoAplicacion;

// Deleting before inserting keeps a single 'Numero Identificacion' row. The site's own party is
// the one whose document equals that value.
void fijarIdentificacion(EntornoAplicacion& e, const QString& documento) {
  e.dao().comando("DELETE FROM XX0100 WHERE NOMBRE = 'Numero Identificacion'");
  e.dao().comandoDatos("INSERT INTO XX0100 (NOMBRE, DESCRIPCION) VALUES ('Numero Identificacion', ?)", {Variant(documento)});
}

// Fills the required columns with fixed values. The new party's id is taken as the largest
// IDTERCERO.
int crearTercero(EntornoAplicacion& e, const QString& documento, const QString& nombre, const QString& telefono) {
  e.dao().comandoDatos("INSERT INTO TERCEROS (IdDocumento, Nombre, representante, TipoDocumento, Persona, regimen, "
                       "Ciudad, Telefono1, Mail, Comentarios, FNacimiento, FIngreso, FRetiro) "
                       "VALUES (?, ?, '', 'NIT', 'Juridica', 'Comun', 'Bogota', ?, '', '', '01/01/2000', "
                       "'01/01/2020', '01/01/2000')",
                       {Variant(documento), Variant(nombre), Variant(telefono)});
  return vb::CLng(e.valor("SELECT MAX(IDTERCERO) FROM TERCEROS"));
}

// Branch record fields: 4 IdSyA, 5 name, 6 address, 7 phone and 8 client id.
QStringList sucursal(const QString& idSyA, const QString& nombre, const QString& idCliente) {
  return C::campos({{4, idSyA}, {5, nombre}, {6, "Calle 1"}, {7, "555"}, {8, idCliente}});
}

// The document and client id contain quotes. A new branch is written with the site's own party id
// and document. A repeated IdSyA updates the name instead of adding a row. An "E" record for a
// branch that does not exist adds nothing.
TEST(Sucursales, NuevaSeInsertaConElTerceroPropioYLaRepetidaActualiza) {
  EntornoAplicacion e;
  fijarIdentificacion(e, "900'1");
  const int propio = crearTercero(e, "900'1", "NOSOTROS", "1");
  // The count is taken first, since the table need not start empty.
  const int antes = e.contar("SUCYAGEN");
  e.recibir(13, "A", sucursal("00009", "Norte", "C'7"));
  e.pasada();
  ASSERT_EQ(e.contar("SUCYAGEN"), antes + 1);
  auto rs = e.dao().Query("SELECT * FROM SUCYAGEN WHERE IdSyA = '00009'");
  EXPECT_EQ(vb::CLng(rs->value("Idtercero")), propio);
  EXPECT_EQ(vb::CStr(rs->value("Tercero")), "900'1");
  EXPECT_EQ(vb::CStr(rs->value("idCliente")), "C'7");

  e.recibir(13, "A", sucursal("00009", "Norte Nuevo", "C'7"));
  e.recibir(13, "E", sucursal("00010", "Borrada", "C'7"));
  e.pasada();
  EXPECT_EQ(e.contar("SUCYAGEN"), antes + 1);
  EXPECT_EQ(e.texto("SELECT Nombre FROM SUCYAGEN WHERE IdSyA = '00009'"), "Norte Nuevo");
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
}

// When no party has the identification document, the branch is still written, with party id 0 and
// an empty party document.
TEST(Sucursales, SinTerceroPropioSeEscribenConTerceroCero) {
  EntornoAplicacion e;
  fijarIdentificacion(e, "nadie");
  e.recibir(13, "A", sucursal("00009", "Norte", "0000000003"));
  e.pasada();
  auto rs = e.dao().Query("SELECT * FROM SUCYAGEN WHERE IdSyA = '00009'");
  ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
  EXPECT_EQ(vb::CLng(rs->value("Idtercero")), 0);
  // vb::CStr raises error 94 on a null (see the conversion tests), so this field is read through
  // campos::texto.
  EXPECT_EQ(campos::texto(rs->value("Tercero")), "");
}

// User record fields: 2 employee id, 3 name, 4 password, 5 party document, 7 access, 10 date and
// 11 base.
QStringList usuario(const QString& documento, const QString& nombre, const QString& clave) {
  return C::campos({{2, "12"}, {3, nombre}, {4, clave}, {5, documento}, {6, "pepe"}, {7, "Cajero"}, {8, "Caja"},
                    {9, "Local"}, {10, "01/12/2026"}, {11, "50000"}, {16, "Calle 2"}, {17, "300"}});
}

// On insert, the name is trimmed and upper-cased. On a later record for the same user, access and
// base are rewritten, while password and date keep their first values; a blank base becomes 0.
TEST(Usuarios, NuevoSeAgregaYElExistenteConservaClaveYFecha) {
  EntornoAplicacion e;
  const int id = crearTercero(e, "O'Neil", "PEPE", "2");
  e.recibir(25, "A", usuario("O'Neil", "  pepe perez ", "secreto"));
  e.pasada();
  auto rs = e.dao().Query("SELECT * FROM PW");
  ASSERT_FALSE(DAO_Conexion::RsVacio(rs));
  EXPECT_EQ(vb::CLng(rs->value("idTercero")), id);
  EXPECT_EQ(vb::CStr(rs->value("Nombre")), "PEPE PEREZ");
  EXPECT_EQ(vb::CStr(rs->value("pw")), "secreto");
  EXPECT_EQ(vb::CDbl(rs->value("Base")), 50000);
  EXPECT_EQ(vb::CLng(rs->value("IdEmpleado")), 12);
  EXPECT_EQ(vb::CDate(rs->value("Fecha")).date(), QDate(2026, 12, 1));

  QStringList cambio = usuario("O'Neil", "Pepe Perez", "otra");
  // List index is the Campo number minus one.
  cambio[6] = "Administrador";  // Campo7
  cambio[9] = "05/12/2026";     // Campo10
  cambio[10] = "";              // Campo11: blank base
  e.recibir(25, "A", cambio);
  e.pasada();
  EXPECT_EQ(e.contar("PW"), 1);
  rs = e.dao().Query("SELECT * FROM PW");
  EXPECT_EQ(vb::CStr(rs->value("acceso")), "Administrador");
  EXPECT_EQ(vb::CStr(rs->value("pw")), "secreto");
  EXPECT_EQ(vb::CDate(rs->value("Fecha")).date(), QDate(2026, 12, 1));
  EXPECT_EQ(vb::CDbl(rs->value("Base")), 0);
}

// A document that matches no party writes no user, consumes the record and leaves a notice naming
// the document.
TEST(Usuarios, SinTerceroConEseDocumentoNoSeEscribeNada) {
  EntornoAplicacion e;
  e.recibir(25, "A", usuario("desconocido", "X", "y"));
  e.pasada();
  EXPECT_EQ(e.contar("PW"), 0);
  EXPECT_EQ(e.contar("COMUNICACIONES"), 0);
  EXPECT_TRUE(e.avisos().consolaContiene("desconocido"));
}

// Lookups match the whole value exactly: "55" does not find "55'1", and "1" does not find
// "doc::1". Values with quotes, colons or date-like text are looked up as given.
TEST(BusquedaTerceros, PorTelefonoDocumentoYPropioConValoresArbitrarios) {
  EntornoAplicacion e;
  const int a = crearTercero(e, "doc::1", "ANA", "55'1");
  const int b = crearTercero(e, "2026-12-07", "BETO", "");
  fijarIdentificacion(e, "doc::1");
  EXPECT_EQ(e.terceros->getTerceroPorTelefono("55'1").IdTercero, a);
  EXPECT_EQ(e.terceros->getTerceroPorTelefono("55").IdTercero, 0);
  EXPECT_EQ(e.terceros->getTerceroPorDocumento("doc::1").Nombre, "ANA");
  EXPECT_EQ(e.terceros->getTerceroPorDocumento("2026-12-07").IdTercero, b);
  EXPECT_EQ(e.terceros->getTerceroPorDocumento("1").IdTercero, 0);
  EXPECT_EQ(e.terceros->getTerceroPropio().IdTercero, a);
  // The site code is split after its tenth character; an empty first part finds no branch.
  EXPECT_TRUE(e.terceros->existeSucursal(e.sitio().left(10), e.sitio().mid(10)));
  EXPECT_FALSE(e.terceros->existeSucursal("", e.sitio().mid(10)));
}

class TerceroDomicilio : public ::testing::Test {
 protected:
  // Counts the queued party records (table 12, service 2) that setTerceroDomicilio sends.
  int enviadosTerceros() { return e.contar("COMUNICACIONES WHERE Tabla = 12 AND Servicio = 2"); }
  EntornoAplicacion e;
};

// A known phone number rewrites the existing party instead of adding one. The name is trimmed and
// upper-cased; address and mail are upper- and lower-cased and stored with a trailing space. One
// party record is queued.
TEST_F(TerceroDomicilio, TelefonoConocidoReescribeNombreDireccionYCorreo) {
  const int id = crearTercero(e, "1", "ANA", "3001234567");
  EntTercero d;
  d.Nombre = "  ana maria ";
  d.Direccion = "calle 5 # 1-2";
  d.Mail = "Ana@Correo.COM";
  d.Telefono1 = "3001234567";
  EXPECT_EQ(e.terceros->setTerceroDomicilio(d), id);
  auto rs = e.dao().Query("SELECT * FROM TERCEROS WHERE IDTERCERO = " + QString::number(id));
  EXPECT_EQ(vb::CStr(rs->value("Nombre")), "ANA MARIA");
  EXPECT_EQ(vb::CStr(rs->value("Direccion")), "CALLE 5 # 1-2 ");
  EXPECT_EQ(vb::CStr(rs->value("Mail")), "ana@correo.com ");
  EXPECT_EQ(e.contar("TERCEROS"), 1);
  EXPECT_EQ(enviadosTerceros(), 1);
}

// An unknown phone number creates a party. The document is cut to its first 15 characters, the
// phone is trimmed, and the texts checked below fill the columns that were not given. The entry
// date is the clock's current time, and the queued record carries the upper-cased name in Campo3.
TEST_F(TerceroDomicilio, TelefonoNuevoCreaElTerceroConValoresPorDefecto) {
  crearTercero(e, "1", "OTRO", "1");
  EntTercero d;
  d.Nombre = "o'brien";
  d.Direccion = "av 1";
  d.Telefono1 = "  3009'99  ";
  d.IdDocumento = "abcdefghijklmnopq";
  const int id = e.terceros->setTerceroDomicilio(d);
  EXPECT_EQ(id, vb::CLng(e.valor("SELECT IDTERCERO FROM TERCEROS WHERE Nombre = 'O''BRIEN'")));
  auto rs = e.dao().Query("SELECT * FROM TERCEROS WHERE IDTERCERO = " + QString::number(id));
  EXPECT_EQ(vb::CStr(rs->value("IdDocumento")), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(vb::CStr(rs->value("Telefono1")), "3009'99");
  EXPECT_EQ(vb::CStr(rs->value("Telefono2")), "No Definifo");
  EXPECT_EQ(vb::CStr(rs->value("representante")), "No Definido");
  EXPECT_EQ(vb::CStr(rs->value("Persona")), "No definido");
  EXPECT_EQ(vb::CStr(rs->value("Ciudad")), "No Definido");
  EXPECT_EQ(vb::CStr(rs->value("Direccion")), "AV 1 ");
  EXPECT_EQ(vb::CDate(rs->value("FIngreso")), e.reloj.ahora());
  EXPECT_EQ(enviadosTerceros(), 1);
  EXPECT_EQ(e.texto("SELECT Campo3 FROM COMUNICACIONES WHERE Tabla = 12"), "O'BRIEN");
}

// Without a name the call returns 0, writes no party and queues nothing.
TEST_F(TerceroDomicilio, SinNombreNoEscribeNada) {
  EntTercero d;
  d.Telefono1 = "1";
  EXPECT_EQ(e.terceros->setTerceroDomicilio(d), 0);
  EXPECT_EQ(e.contar("TERCEROS"), 0);
  EXPECT_EQ(enviadosTerceros(), 0);
}

}  // namespace
