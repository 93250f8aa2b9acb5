import type { KeyboardEvent, ReactNode } from "react";
import { createPortal } from "react-dom";

type DialogProps = {
  label: string;
  className?: string;
  // Called for Escape and for a press on the backdrop, unless `closable` is false.
  onClose: () => void;
  closable?: boolean;
  // Given, the frame is a form and Enter in a field submits it.
  onSubmit?: () => void;
  onKeyDown?: (event: KeyboardEvent<HTMLElement>) => void;
  busy?: boolean;
  children: ReactNode;
};

// The modal frame every dialog shares: backdrop, labelled dialog, Escape to
// close. It renders into the document's body, whatever component opened it,
// so no panel of the window (the history, a sidebar section) paints over it.
export function Dialog({ label, className, onClose, closable = true, onSubmit, onKeyDown, busy, children }: DialogProps) {
  const close = () => {
    if (closable) onClose();
  };
  const frame = {
    className: className ? `dialog ${className}` : "dialog",
    role: "dialog",
    "aria-modal": true,
    "aria-label": label,
    "aria-busy": busy,
    onMouseDown: (event: { stopPropagation: () => void }) => event.stopPropagation(),
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      if (event.key === "Escape") {
        event.preventDefault();
        close();
        return;
      }
      onKeyDown?.(event);
    },
  };
  return createPortal(
    <div className="dialog-backdrop" onMouseDown={close}>
      {onSubmit ? (
        <form
          {...frame}
          onSubmit={(event) => {
            event.preventDefault();
            onSubmit();
          }}
        >
          {children}
        </form>
      ) : (
        <div {...frame}>{children}</div>
      )}
    </div>,
    document.body,
  );
}
