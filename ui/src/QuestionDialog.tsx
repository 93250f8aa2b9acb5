import { useEffect, useRef, useState } from "react";
import { dialogStore, settleQuestion } from "./state/dialog_store";
import { useStore } from "./state/store";

// The open question of the dialog store, if any: Enter confirms, Escape cancels.
export function QuestionDialog() {
  const { question } = useStore(dialogStore);
  const [text, setText] = useState("");
  const input = useRef<HTMLInputElement>(null);
  const confirm = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (question?.kind === "text") {
      setText(question.initial);
      requestAnimationFrame(() => input.current?.select());
    } else if (question) {
      requestAnimationFrame(() => confirm.current?.focus());
    }
  }, [question]);
  if (question === null) return null;
  const settle = () => settleQuestion(question.kind === "text" ? text : "");
  return (
    <div className="dialog-backdrop" onMouseDown={() => settleQuestion(null)}>
      <form
        className="dialog dialog--question"
        role="dialog"
        aria-modal="true"
        aria-label={question.title}
        onMouseDown={(event) => event.stopPropagation()}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            settleQuestion(null);
          }
        }}
        onSubmit={(event) => {
          event.preventDefault();
          if (question.kind === "text" && text.trim() === "") return;
          settle();
        }}
      >
        <div className="dialog__head">
          <h2>{question.title}</h2>
        </div>
        <div className="dialog__section">
          {question.kind === "confirm" ? (
            <>
              <p className="question__message">{question.message}</p>
              {question.details.length > 0 && (
                <ul className="question__details mono">
                  {question.details.map((detail, index) => (
                    <li key={index}>{detail}</li>
                  ))}
                </ul>
              )}
            </>
          ) : (
            <label className="question__field">
              {question.label}
              <input ref={input} className="mono" value={text} onChange={(event) => setText(event.target.value)} />
            </label>
          )}
        </div>
        <div className="dialog__buttons">
          <button type="button" className="button" onClick={() => settleQuestion(null)}>
            Cancel
          </button>
          <button
            ref={confirm}
            type="submit"
            className={`button ${question.kind === "confirm" ? "button--danger" : "button--primary"}`}
          >
            {question.action}
          </button>
        </div>
      </form>
    </div>
  );
}
