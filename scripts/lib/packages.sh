# Shared by the scripts: the Debian packages the build needs, and a function
# that installs the missing ones (apt-get update at most once per run).

TOVELIN_BUILD_PACKAGES=(cmake ninja-build g++ libgtest-dev qt6-base-dev fonts-nanum pkg-config)

# The comparison of the HTML reading with html5lib on real pages: the judge
# (with chardet, to find the encoding of a page that names none as browsers
# do), and packages whose documentation trees are the pages (Sphinx, DocBook,
# AsciiDoc and hand-written HTML).
TOVELIN_HTML_JUDGE_PACKAGES=(python3-html5lib python3-chardet)
TOVELIN_HTML_PAGE_PACKAGES=(python3.11-doc cmake-doc git-doc postgresql-doc-15 sqlite3-doc
  debian-reference-en)

_tovelin_apt_updated=0

# ensure_packages PACKAGE... installs those not yet installed.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  if [ "$_tovelin_apt_updated" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    _tovelin_apt_updated=1
  fi
  echo "Installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What scripts/test.d/xml-files needs: the judge, the XHTML DTDs it reads
# XHTML with (w3c-sgml-lib), and packages that install ordinary XML files
# under /usr/share (docbook-xsl: stylesheets, XHTML pages, and SVG images
# with entities declared in their document type; tango-icon-theme: SVG icons).
TOVELIN_XML_FILE_PACKAGES=(python3-lxml w3c-sgml-lib shared-mime-info iso-codes docbook-xsl
  tango-icon-theme)
