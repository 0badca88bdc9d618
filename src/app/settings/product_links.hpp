// The product's own web addresses, fixed when the program is built (CMake cache variables, empty
// unless set), and the About card's rows made from them.
#pragma once

#include <string>
#include <vector>

namespace ksv {

class Clipboard;

struct ProductLinks {
    std::string distribution;  // base of the update check's version document
    std::string website;
    std::string websiteBare;  // the download page
    std::string forum;
    std::string guide;
};

const ProductLinks& productLinks();

struct AboutLink {
    std::string label;
    std::string address;
};
// The five rows in their order; a row whose address is empty is left out.
std::vector<AboutLink> aboutLinks(const ProductLinks& links);

// The copy buttons of the About card and the licences page: the address on the clipboard and
// "Copied to clipboard" in the message bar.
void copyLinkToClipboard(Clipboard& clipboard, const std::string& address);

}  // namespace ksv
