// The program's flash tool: lists, shows, stores and deletes files of a flash image without
// booting the controller ("j4sim flash FILE ls|cat|put|rm ...").
#pragma once

// argv[0] is the image path, argv[1] the action. Returns the process exit code; errors are one
// clear line on standard error.
int RunFlashTool(int argc, char** argv);
