#include "forms/form_engine.h"
#include "forms/forms.h"
#include "screens/screens.h"

namespace quelm {

namespace {

constexpr FieldStep kFields[] = {
    {"Please enter you Alias.", "Alias: ", "Alias: ", 4},
    {"Please enter your Real Name.", "Real Name: ", "Real_Name : ", 5},
    {"Enter your Fax Number. (NNN)NNN-NNNN", "Fax Number: ", "Fax_Number: ", 6},
    {"Enter your Data Number. (NNN)NNN-NNNN", "Data Number: ", "Data_Number: ", 7},
    {"Enter your Voice Number. (NNN)NNN-NNNN", "Voice Number: ", "Voice_Number: ", 8},
    {"Enter your Modem Speed", "Modem Speed: ", "Modem_Speed: ", 9},
    {"Enter your Net. Address.", "Net. Address: ", "Net._Address: ", 10},
};

// The marks go between the brackets under the picture's "- Ansi" and "- R.I.P.".
constexpr YesNoStep kScreenKinds[] = {
    {"Ansi Menus Y/N:", "Ansi_Menus: ", 10, 15},
    {"A Basic Ansi Add Y/N:", "Ansi_Adds: ", 10, 16},
    {"An Animated Ansi Add Y/N:", "Animated_Ansi: ", 10, 17},
    {"R.I.P. Menus Y/N:", "RIP_Menus: ", 12, 20},
    {"A Basic RIP Add Y/N:", "RIP_Adds: ", 12, 21},
    {"Animated RIP Add Y/N:", "Animated_RIP: ", 12, 22},
};

const FormSteps kOrder = {
    "order",
    OrderFormScreen,
    "QUELM_O.$$$",
    "QUELM_O.BAK",
    kFields,
    "Select The Type(s) of screens you want",
    kScreenKinds,
    {{{34, 14, " Your own words. Briefly describe what you"},
      {35, 15, "want displayed on your screen. If you want"},
      {35, 16, "a certain member to do your Screen, then"},
      {35, 17, "write his/her name here. (3 lines)"}},
     3,
     {"Words1: ", "Words2: ", "Words3: "}},
    // One blank more on the second line than the application's: the words line
    // it covers here is one column longer.
    {{{35, 14, " If you have any comments or suggestions  "},
      {35, 15, "they would be greatly appreciated.  You   "},
      {35, 16, "can tell us anything. Note that this EXE "},
      {35, 17, "is quite new and could use alot of work. "}},
     8,
     {"Comment1: ", "Comment2: ", "Comment3: "}},
    OrderReadMeScreen,
};

}  // namespace

void OrderForm(Session& session) {
  RunForm(session, kOrder);
}

}  // namespace quelm
