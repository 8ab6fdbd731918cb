// The logos' picture notation in code page 437.
#include "screens/screen_texts.h"

namespace tallo {

// Turns a logo picture into code page 437 bytes, one byte out for each sign in, so columns counted
// in the picture hold on the screen. Signs outside the notation, such as blanks, digits and "(R)",
// pass through unchanged.
std::string LogoRow(std::string_view picture) {
  std::string row;
  for (char sign : picture) {
    switch (sign) {
      case '[':
        row += '\xC9';
        break;
      case ']':
        row += '\xBB';
        break;
      case '{':
        row += '\xC8';
        break;
      case '}':
        row += '\xBC';
        break;
      case '|':
        row += '\xBA';
        break;
      case '=':
        row += '\xCD';
        break;
      case '>':
        row += '\xCC';
        break;
      case '<':
        row += '\xB9';
        break;
      case 'v':
        row += '\xCB';
        break;
      case '^':
        row += '\xCA';
        break;
      case '*':
        row += '\xF8';
        break;
      default:
        row += sign;
        break;
    }
  }
  return row;
}

}  // namespace tallo
