// Moving the window by its top strip and its titles, through the shell's window service.
import { shell } from "../commands/transport";
import { shouldStartWindowDrag } from "./geometry";

export function startWindowDrag(event: MouseEvent): void {
  if (!shouldStartWindowDrag(event.button, event.target as Element | null)) return;
  event.preventDefault();
  void shell()
    ?.startDragging()
    .catch(() => {});
}
