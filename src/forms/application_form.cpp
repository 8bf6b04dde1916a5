#include "forms/form_engine.h"
#include "forms/forms.h"
#include "screens/screens.h"

namespace quelm {

namespace {

constexpr FieldStep kFields[] = {
    {"Please enter you Alias.", "Alias: ", "Alias: ", 4},
    {"Please enter your Real Name.", "Real Name: ", "Real_Name : ", 5},
    {"Enter your D.O.B.. [MM/DD/YY]", "D.O.B.: ", "DOB: ", 6},
    {"Enter your Fax Number. (NNN)NNN-NNNN", "Fax Number: ", "Fax_Number: ", 7},
    {"Enter your Data Number. (NNN)NNN-NNNN", "Data Number: ", "Data_Number: ", 8},
    {"Enter your Voice Number. (NNN)NNN-NNNN", "Voice Number: ", "Voice_Number: ", 9},
    {"Enter your Street Address", "Street Address: ", "Street_Address: ", 10},
    {"Enter your City.", "City: ", "City: ", 11},
    {"Enter your Postal Code.", "Postal Code: ", "Postal_Code: ", 12},
    {"Enter you Prov./State.", "Prov: ", "Prov: ", 13},
    {"Enter your Modem Type.", "Modem Type: ", "Modem_Type: ", 14},
};

// The marks go between the brackets of the picture's talent rows.
constexpr YesNoStep kTalents[] = {
    {"Programing Y/N:", "PROGRAMING: ", 4, 18},      {"Ansi Screens Y/N:", "ANSI_SCREENS: ", 4, 19},
    {"R.I.P. Screens Y/N:", "RIP_SCREENS: ", 4, 20}, {"Couriering Y/N:", "COURIERING: ", 4, 21},
    {"Any Other Talents Y/N:", "Other: ", 4, 22},
};

const FormSteps kApplication = {
    "application",
    ApplicationFormScreen,
    "QUELM_A.$$$",
    "QUELM_A.BAK",
    kFields,
    "Select The Talents You Have",
    kTalents,
    // The first line starts one column early with a blank, so its text lines up.
    {{{34, 14, " Your own words.  Briefly tell us why you"},
      {35, 15, "want to join {Quelm}.  Be sure to include"},
      {35, 16, "references, any past groups you've joined"},
      {35, 17, "with.  And that should do it.   (3 lines)"}},
     3,
     {"Words1: ", "Words2: ", "Words3: "}},
    // The trailing blanks cover what the words block left on each line.
    {{{35, 14, " If you have any comments or suggestions  "},
      {35, 15, "they would be greatly appreciated.  You  "},
      {35, 16, "can tell us anything. Note that this EXE "},
      {35, 17, "is quite new and could use alot of work. "}},
     8,
     {"Comment1: ", "Comment2: ", "Comment3: "}},
    ApplicationReadMeScreen,
};

}  // namespace

void ApplicationForm(Session& session) {
  RunForm(session, kApplication);
}

}  // namespace quelm
