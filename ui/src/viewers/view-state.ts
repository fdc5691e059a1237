// The one place the viewers reach the frame's view-state operations, so that the
// viewers do not depend on where the frame keeps them.
export { updateView, currentView } from "../stores/actions";
