# The Debian package (cpack -G DEB; scripts/package makes a release build and
# runs it). It holds what the install rules install (dist/CMakeLists.txt)
# under /usr. Its dependencies are the shared libraries the programs and the
# modules link, computed from the binaries (dpkg-shlibdeps), plus what they
# open at run time that no binary names: the OCR and speech models, the emoji
# font and the QML modules the popover imports.
# No maintainer scripts: the desktop entry, icon and man page caches are
# refreshed by dpkg triggers, and the user service is enabled by each user
# (systemctl --user enable --now quenbo).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenbo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quenbo developers")
set(CPACK_PACKAGE_CONTACT "${QUENBO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENBO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis, then the long description (CPack indents its lines).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "personal capture assistant that answers in your self-chat
Quenbo reads the messages you text yourself from a Messages database, works
out what each one is (a reminder, todo, task, event, link, note, command or
question), saves it to your calendars (iCalendar files that todoman and khal
share) or to its own database, and answers in the same chat. A tray popover
and a web dashboard on 127.0.0.1 show and edit everything; voice notes and
pictures are read on the machine.
.
quenbo-messages plays the phone and the Messages app.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  # pictures: tesseract's English model; voice notes: pocketsphinx's model
  "tesseract-ocr-eng, pocketsphinx-en-us"
  # emoji in replies, the popover and the dashboard
  "fonts-noto-color-emoji"
  # the QML modules the popover's views import (and those import)
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts"
  "qml6-module-qtquick-window, qml6-module-qtquick-templates"
  "qml6-module-qtqml-workerscript")
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
# Opening addresses in the browser (xdg-open); the popover on Wayland. Text in
# pictures beyond English: the script models (without them pictures are read
# with the English model alone; the log names each one missing and its package).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "xdg-utils, qt6-wayland"
  "tesseract-ocr-script-latn, tesseract-ocr-script-cyrl"
  "tesseract-ocr-script-grek, tesseract-ocr-script-arab, tesseract-ocr-script-hebr"
  "tesseract-ocr-script-deva, tesseract-ocr-script-hans, tesseract-ocr-script-hant"
  "tesseract-ocr-script-jpan, tesseract-ocr-script-hang")
string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS "${CPACK_DEBIAN_PACKAGE_RECOMMENDS}")
include(CPack)
