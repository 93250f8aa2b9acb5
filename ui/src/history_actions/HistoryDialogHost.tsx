import { useStore } from "../state/store";
import { historyDialogs } from "./history_dialogs";
import { RewordDialog } from "./RewordDialog";
import { TodoEditor } from "./TodoEditor";

export function HistoryDialogHost() {
  const { dialog } = useStore(historyDialogs);
  if (dialog === null) return null;
  if (dialog.kind === "reword") return <RewordDialog key={dialog.commit} view={dialog.view} commit={dialog.commit} />;
  return <TodoEditor view={dialog.view} base={dialog.base} />;
}
