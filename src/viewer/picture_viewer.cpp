#include "viewer/picture_viewer.h"

#include "screens/screens.h"

namespace quelm {

// Key D shows the member list again, and key G shows two files in turn.
const PictureRow kPictureTable[kPictureRows] = {
    {'A', "pic-01.ans"}, {'B', "pic-02.ans"}, {'C', "pic-03.ans"}, {'D', "pic-01.ans"},
    {'E', "pic-04.ans"}, {'F', "pic-05.ans"}, {'G', "pic-06.ans"}, {'G', "pic-07.ans"},
    {'H', "pic-08.ans"}, {'I', "pic-09.ans"}, {'J', "pic-10.ans"},
};

namespace {

constexpr char kInterpreter[] = "c:\\command.com";
constexpr char kTypeCommand[] = "/c type ";
constexpr std::uint8_t kLeaveKey = 'z';

bool Matches(std::uint8_t key, char letter) {
  return key == static_cast<std::uint8_t>(letter) ||
         key == static_cast<std::uint8_t>(letter - 'A' + 'a');
}

}  // namespace

void PictureViewer(Session& session) {
  Console& console = session.console;
  do {
    console.PutScreen(ViewerMenuScreen);
    console.MoveCursor(47, 19);
    session.last_key = console.GetKey();
    // Every row is tried with the same key, so a letter can show several files.
    for (const PictureRow& row : kPictureTable) {
      session.viewer.picture_name.Assign(row.file_name);
      if (Matches(session.last_key, row.key)) DisplayPicture(session, session.viewer.picture_name);
    }
  } while (session.last_key != 'Q' && session.last_key != 'q');
  session.last_key = kLeaveKey;
}

void DisplayPicture(Session& session, const PictureName& name) {
  Console& console = session.console;
  BoundedText<255> tail;
  tail.Assign(kTypeCommand);
  tail.Append(name.view());
  console.Execute(kInterpreter, tail.c_str());
  console.MoveCursor(3, 25);
  console.WriteText("Press ENTER to continue");
  session.viewer.pause_key = console.GetKey();
}

}  // namespace quelm
